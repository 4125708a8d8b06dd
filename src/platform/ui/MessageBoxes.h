#pragma once

#include <QList>
#include <QString>

// Modal message boxes with the single button OK, reached through one small interface so
// that nothing below the window includes a widget. The window installs real boxes; the batch
// program prints; tests install their own.
enum class MessageKind { Warning, Information, Error };

// The title of each kind: "Aviso", "Informação", "Erro".
QString standardTitle(MessageKind kind);
// The title of a question with the buttons Yes and No.
inline const QString kConfirmationTitle = QStringLiteral("Confirmação");

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box and returns when the operator has closed it.
    virtual void show(MessageKind kind, const QString& text) = 0;
    // A question with the buttons Yes and No, No the default; true for Yes. Without an
    // operator to ask (the batch program, the console) the answer is No.
    virtual bool confirm(const QString& /*text*/) { return false; }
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

// Keeps the boxes shown while it is installed, to show them later: a failure's own message
// comes before the warnings of what its clean-up ran into. Installs itself for its lifetime.
class HeldMessageBoxes : public MessageBoxes {
public:
    HeldMessageBoxes() : previous_(installMessageBoxes(this)) { }
    ~HeldMessageBoxes() override { stopHolding(); }
    HeldMessageBoxes(const HeldMessageBoxes&) = delete;
    HeldMessageBoxes& operator=(const HeldMessageBoxes&) = delete;

    void show(MessageKind kind, const QString& text) override { held_.append({kind, text}); }
    // Puts the boxes it replaced back; what is shown from now on is shown at once.
    void stopHolding();
    // Shows what was held, in its order, on the boxes in use.
    void showHeld();

private:
    struct Held {
        MessageKind kind;
        QString text;
    };
    MessageBoxes* previous_;
    bool holding_ = true;
    QList<Held> held_;
};

// Writes "Title: text" lines to a stream (stdout or stderr).
class ConsoleMessageBoxes : public MessageBoxes {
public:
    explicit ConsoleMessageBoxes(bool toStandardError = true) : toStandardError_(toStandardError) { }
    void show(MessageKind kind, const QString& text) override;

private:
    bool toStandardError_;
};
