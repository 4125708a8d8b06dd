#include "WidgetMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

void WidgetMessageBoxes::show(MessageKind kind, const QString& text)
{
    const QMessageBox::Icon icon = kind == MessageKind::Warning ? QMessageBox::Warning
        : kind == MessageKind::Error                            ? QMessageBox::Critical
                                                                : QMessageBox::Information;
    // Some messages put a bare carriage return between their parts; a label breaks lines on "\n".
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(icon, standardTitle(kind), shown, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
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
