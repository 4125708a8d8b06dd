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

// A box's text as the rich text it shows when it holds a shell command continued over lines
// (" \" at their ends): each line a paragraph, the command's lines never broken.
QString messageHtml(const QString& text);
