#pragma once

#include "platform/ui/MessageBoxes.h"

// The message boxes of the window program: modal QMessageBox with the single button OK and the
// standard title of its kind, over the active window.
class WidgetMessageBoxes : public MessageBoxes {
public:
    void show(MessageKind kind, const QString& text) override;
    // A question box titled "Confirmação" with the buttons "Sim" and "Não" ("Não" the default).
    bool confirm(const QString& text) override;
};
