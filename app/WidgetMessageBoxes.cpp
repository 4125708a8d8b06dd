#include "WidgetMessageBoxes.h"

#include "platform/SystemSession.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace {

bool isCommandLine(const QStringList& lines, qsizetype i)
{
    static const QString continuation = QString::fromStdString(os::shellLineContinuation());
    auto continues
        = [&](qsizetype j) { return j >= 0 && j < lines.size() && lines[j].endsWith(continuation); };
    return continues(i) || continues(i - 1);
}

}  // namespace

QString messageHtml(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString html;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A command line is a paragraph that never breaks; the other lines run together in
        // paragraphs broken where the text breaks them. No space around paragraphs, so that the
        // box looks as the plain text would.
        if (isCommandLine(lines, i)) {
            html += QStringLiteral("<p style=\"margin:0; white-space:pre\">") + lines[i].toHtmlEscaped()
                + QStringLiteral("</p>");
            continue;
        }
        html += QStringLiteral("<p style=\"margin:0\">") + lines[i].toHtmlEscaped();
        while (i + 1 < lines.size() && !isCommandLine(lines, i + 1))
            html += QStringLiteral("<br>") + lines[++i].toHtmlEscaped();
        html += QStringLiteral("</p>");
    }
    return html;
}

void WidgetMessageBoxes::show(MessageKind kind, const QString& text)
{
    const QMessageBox::Icon icon = kind == MessageKind::Warning ? QMessageBox::Warning
        : kind == MessageKind::Error                            ? QMessageBox::Critical
                                                                : QMessageBox::Information;
    // Some messages put a bare carriage return between their parts; a label breaks lines on "\n".
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(icon, standardTitle(kind), QString(), QMessageBox::Ok, QApplication::activeWindow());
    // A command continued over lines is drawn without the breaks the box makes in long lines,
    // so that the lines copied back are the command; plain text has no way to say so.
    const bool command = shown.contains(QStringLiteral(" \\\n"));
    box.setTextFormat(command ? Qt::RichText : Qt::PlainText);
    box.setText(command ? messageHtml(shown) : shown);
    // Messages name files and commands that the operator may want to copy.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

bool WidgetMessageBoxes::confirm(const QString& text)
{
    QMessageBox box(QMessageBox::Question, kConfirmationTitle, text, QMessageBox::Yes | QMessageBox::No,
        QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Sim"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Não"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
