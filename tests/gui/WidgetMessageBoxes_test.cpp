/*
 * Drives WidgetMessageBoxes with real modal boxes and inspects each box from inside its own event
 * loop. Each test starts a 5 ms timer before the blocking show or confirm call. The timer fires
 * while the box's loop runs and finds the active modal QMessageBox. It records the title, text,
 * icon and button labels, then clicks a button so the call returns. The recorded values are
 * checked only after that return.
 */
#include "WidgetMessageBoxes.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// What a box showed when it was found. buttons holds the labels in the order box->buttons() gives
// them.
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
        // The empty braces start buttons empty, and the loop below fills it.
        seen = {box->windowTitle(), box->text(), box->icon(), {}};
        for (QAbstractButton* button : box->buttons())
            seen.buttons << button->text();
        // Clicking Ok closes the box, which ends its event loop so the show call below can return.
        box->button(QMessageBox::Ok)->click();
    });
    // The timer must be started before show, because show blocks until the box closes and only
    // this timer closes it.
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
    // Each kind has its own title and icon, and Error uses the Critical icon. The text with tags
    // is expected back exactly as given.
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
    // A lone "\r" and a "\r\n" pair each become a single "\n". "Falhou!\rMotivo\r\nfim" gives
    // three lines, with no empty line from the pair.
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
            // The labels are sorted so the comparison does not depend on where the box places its
            // buttons.
            seen.buttons.sort();
            // The first pass answers Yes and the second answers No, so confirm is checked for both
            // results.
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        poll.start();
        EXPECT_EQ(WidgetMessageBoxes().confirm(QStringLiteral("Interromper?")), yes);
        EXPECT_EQ(seen.title, QStringLiteral("Confirmação"));
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.buttons, (QStringList {QStringLiteral("Não"), QStringLiteral("Sim")}));
    }
}

TEST(WidgetMessageBoxes, DrawsACommandContinuedOverLinesUnbrokenAndCopiesItBackAsItIs)
{
    // Each line wider than the box's usual width, with spaces, hyphens and slashes to break at.
    const QString folder = QStringLiteral("/home/tecnico/lojas/filial centro/dados do sistema/2026");
    // Every line but the last ends in a backslash continuation. The lines are joined with newlines
    // under a two-line heading.
    const QStringList command {QStringLiteral("corrigir-receitas \\"),
        QStringLiteral("  --restaurar '%1/restauracao/LOJA_2026-12-17_21-30-00.sql' \\").arg(folder),
        QStringLiteral("  --destino '%1/banco de dados/LOJA.FB'").arg(folder)};
    const QString text
        = QStringLiteral("Receitas removidas do destino: 2 <de 4>\n\nPara desfazer a correção, "
                         "rode:\n")
        + command.join(u'\n');

    QString copied;
    QStringList linesCutShort;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        // A command line whose width in the label's font exceeds the label's content width is
        // collected. The test expects none.
        for (const QString& line : command)
            if (label->fontMetrics().horizontalAdvance(line) > label->contentsRect().width())
                linesCutShort << line;
        // As the operator would: select everything and copy.
        label->setFocus();
        QTest::keySequence(label, QKeySequence::SelectAll);
        QTest::keySequence(label, QKeySequence::Copy);
        copied = QGuiApplication::clipboard()->text();
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    // The clipboard is cleared first so a leftover text cannot pass as the copy.
    QGuiApplication::clipboard()->clear();
    WidgetMessageBoxes().show(MessageKind::Information, text);

    EXPECT_TRUE(linesCutShort.isEmpty()) << linesCutShort.join(u'\n').toStdString();
    // The copied text must equal the text passed in, newlines and backslashes included.
    EXPECT_EQ(copied.toStdString(), text.toStdString());
}

}  // namespace
