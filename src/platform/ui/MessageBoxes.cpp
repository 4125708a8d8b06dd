/*
 * Routes message boxes and Yes/No questions to whichever MessageBoxes object is installed, falling
 * back to console boxes on standard error. Installing is a plain pointer swap that returns the
 * previous pointer so the caller can put it back. HeldMessageBoxes collects boxes while installed
 * and replays them later on the restored boxes. Every entry point first brings the progress
 * display up to date.
 */
#include "platform/ui/MessageBoxes.h"

#include "platform/ui/Progress.h"

#include <cstdio>
#include <utility>

namespace {
ConsoleMessageBoxes defaultBoxes;
MessageBoxes* current = nullptr;
}  // namespace

QString standardTitle(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return QStringLiteral("Aviso");
    case MessageKind::Information:
        return QStringLiteral("Informação");
    case MessageKind::Error:
        return QStringLiteral("Erro");
    }
    return {};
}

MessageBoxes& messageBoxes() { return current ? *current : defaultBoxes; }

MessageBoxes* installMessageBoxes(MessageBoxes* boxes)
{
    MessageBoxes* previous = current;
    current = boxes;
    return previous;
}

// A modal box stops the drawing behind it: what the window shows then is what the operator reads
// the box against, so the gauge and the counter line are brought up to date first.
void showWarning(const QString& text)
{
    showProgressNow();
    messageBoxes().show(MessageKind::Warning, text);
}

void showInformation(const QString& text)
{
    showProgressNow();
    messageBoxes().show(MessageKind::Information, text);
}

void showError(const QString& text)
{
    showProgressNow();
    messageBoxes().show(MessageKind::Error, text);
}

void HeldMessageBoxes::stopHolding()
{
    if (!holding_)
        return;
    holding_ = false;
    installMessageBoxes(previous_);
}

void HeldMessageBoxes::showHeld()
{
    stopHolding();
    // The list is taken before anything is shown, and holding has already stopped. Boxes raised
    // during the replay therefore go straight to the restored boxes rather than back into this
    // list.
    const QList<Held> held = std::exchange(held_, {});
    for (const Held& box : held) {
        showProgressNow();
        messageBoxes().show(box.kind, box.text);
    }
}

void ConsoleMessageBoxes::show(MessageKind kind, const QString& text)
{
    QString line = standardTitle(kind) + QStringLiteral(": ") + text;
    // Carriage returns become line breaks, so a text containing \r cannot overwrite the title on a
    // terminal.
    line.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::FILE* out = toStandardError_ ? stderr : stdout;
    std::fprintf(out, "%s\n", line.toLocal8Bit().constData());
    std::fflush(out);
}

bool askQuestion(const QString& text)
{
    showProgressNow();
    return messageBoxes().confirm(text);
}
