#include "WidgetMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Shows a box for real and closes it from the event loop it runs, noting what it showed. The
// box is looked for until it is up: a timer may fire before the box has become modal.
SeenBox showAndClose(MessageKind kind, const QString& text)
{
    SeenBox seen;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        seen = {box->windowTitle(), box->text(), box->icon(), {}};
        for (QAbstractButton* button : box->buttons())
            seen.buttons << button->text();
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    WidgetMessageBoxes().show(kind, text);
    return seen;
}

TEST(WidgetMessageBoxes, ShowsAModalBoxWithTheStandardTitleAndTheSingleButtonOk)
{
    const struct {
        MessageKind kind;
        QString title;
        QMessageBox::Icon icon;
    } kinds[] = {
        {MessageKind::Warning, QStringLiteral("Aviso"), QMessageBox::Warning},
        {MessageKind::Information, QStringLiteral("Informação"), QMessageBox::Information},
        {MessageKind::Error, QStringLiteral("Erro"), QMessageBox::Critical},
    };
    for (const auto& k : kinds) {
        const SeenBox seen = showAndClose(k.kind, QStringLiteral("Texto <b>simples</b>"));
        EXPECT_EQ(seen.title, k.title);
        EXPECT_EQ(seen.icon, k.icon);
        EXPECT_EQ(seen.text, QStringLiteral("Texto <b>simples</b>"));
        EXPECT_EQ(seen.buttons.size(), 1);
    }
}

TEST(WidgetMessageBoxes, BreaksLinesAtCarriageReturns)
{
    EXPECT_EQ(showAndClose(MessageKind::Error, QStringLiteral("Falhou!\rMotivo\r\nfim")).text,
        QStringLiteral("Falhou!\nMotivo\nfim"));
}

TEST(WidgetMessageBoxes, AsksWithSimAndNaoUnderTheTitleConfirmacao)
{
    for (const bool yes : {true, false}) {
        SeenBox seen;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll.stop();
            seen = {box->windowTitle(), box->text(), box->icon(), {}};
            for (QAbstractButton* button : box->buttons())
                seen.buttons << button->text();
            seen.buttons.sort();
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        poll.start();
        EXPECT_EQ(WidgetMessageBoxes().confirm(QStringLiteral("Interromper?")), yes);
        EXPECT_EQ(seen.title, QStringLiteral("Confirmação"));
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.buttons, (QStringList {QStringLiteral("Não"), QStringLiteral("Sim")}));
    }
}

}  // namespace
