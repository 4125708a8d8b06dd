#pragma once

#include "platform/ui/MessageBoxes.h"

// The message boxes of the window program: modal QMessageBox with the single button OK and the
// standard title of its kind, over the active window.
class WidgetMessageBoxes : public MessageBoxes {
public:
    void show(MessageKind kind, const QString& text) override;
};
