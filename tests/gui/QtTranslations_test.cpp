#include "QtTranslations.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// The user's language for one test; the translator goes with it.
class PortugueseUser : public ::testing::Test {
protected:
    PortugueseUser() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    ~PortugueseUser() override
    {
        QCoreApplication::removeTranslator(&translator);
        QLocale::setDefault(saved);
    }

    QLocale saved;
    QTranslator translator;
};

}  // namespace

TEST_F(PortugueseUser, QtsDialogsAndButtonsSpeakPortuguese)
{
    ASSERT_TRUE(installQtTranslations(translator)) << "Qt's translations for pt_BR are not installed";

    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("x"),
        QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancelar"));

    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().remove(u'&'), QStringLiteral("Cancelar"));
    EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text().remove(u'&'), QStringLiteral("Abrir"));
    const auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_NE(lookIn->text(), QStringLiteral("Look in:"));
}
