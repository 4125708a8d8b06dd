#pragma once

#include <QList>
#include <QString>

// Modal message boxes with the single button OK, reached through one small interface so
// that nothing below the window includes a widget. The window installs real boxes; the batch
// program prints; tests install their own.
enum class MessageKind { Warning, Information, Error };

// The standard title of each kind: "Warning", "Information", "Error".
QString standardTitle(MessageKind kind);

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box and returns when the operator has closed it.
    virtual void show(MessageKind kind, const QString& text) = 0;
    // A question with the buttons Yes and No, No the default; true for Yes. Without an
    // operator to ask (the batch program, the console) the answer is No.
    virtual bool ask(const QString& /*text*/) { return false; }
};

// The boxes in use; until one is installed, boxes go to standard error.
MessageBoxes& messageBoxes();
// Installs boxes (not owned; nullptr restores the default). Returns the previous ones.
MessageBoxes* installMessageBoxes(MessageBoxes* boxes);

void showWarning(const QString& text);
void showInformation(const QString& text);
void showError(const QString& text);
// Asks the boxes in use a Yes/No question (No by default).
bool askQuestion(const QString& text);

// Writes "Title: text" lines to a stream (stdout or stderr).
class ConsoleMessageBoxes : public MessageBoxes {
public:
    explicit ConsoleMessageBoxes(bool toStandardError = true) : toStandardError_(toStandardError) { }
    void show(MessageKind kind, const QString& text) override;

private:
    bool toStandardError_;
};
