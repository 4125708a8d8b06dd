/*
 * Checks that a PortugueseQtTexts object, while it lives, makes Qt's own dialogs speak Portuguese
 * even under the C locale. During that time the default locale is pt_BR and Qt's pt_BR catalogue
 * is loaded. The test inspects a message box and a non-native file dialog: its buttons, a label,
 * the column headers and a folder's type. It then calls useDefaultLocaleInFileList so the sizes
 * and dates in the list follow the default locale. Once the object goes out of scope, the default
 * locale is C again and Qt's texts are English.
 */
#include "QtTranslations.h"

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

TEST(PortugueseQtTexts, QtsDialogsAndButtonsSpeakPortugueseWhateverTheLocale)
{
    // The user's locale as under LANG=C; the tests run under it anyway.
    const QLocale saved;
    // Forcing C first makes the pt_BR result come from PortugueseQtTexts and not from the
    // machine's locale.
    QLocale::setDefault(QLocale::c());
    {
        const PortugueseQtTexts texts;
        ASSERT_TRUE(texts.catalogueLoaded()) << "Qt's translations for pt_BR are not installed";
        EXPECT_EQ(QLocale().name(), QStringLiteral("pt_BR"));

        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("x"),
            QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancelar"));

        // A folder and a 2048-byte file with a fixed modification time give known values for the
        // type, size and date columns.
        QTemporaryDir folder;
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("loja")));
        const QString databasePath = QDir(folder.path()).filePath(QStringLiteral("LOJA.FB"));
        QFile databaseFile(databasePath);
        ASSERT_TRUE(databaseFile.open(QIODevice::WriteOnly));
        databaseFile.write(QByteArray(2048, 'x'));
        databaseFile.flush();
        ASSERT_TRUE(databaseFile.setFileTime(
            QDateTime(QDate(2026, 12, 17), QTime(21, 42)), QFileDevice::FileModificationTime));
        databaseFile.close();
        QFileDialog dialog;
        // With the non-native dialog, findChild can reach its button box, label and model.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setViewMode(QFileDialog::Detail);
        dialog.setDirectory(folder.path());
        const auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().remove(u'&'), QStringLiteral("Cancelar"));
        EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text().remove(u'&'), QStringLiteral("Abrir"));
        const auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        ASSERT_NE(lookIn, nullptr);
        EXPECT_EQ(lookIn->text().remove(u'&'), QStringLiteral("Procurar em:"));

        auto* model = dialog.findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        QStringList headers;
        for (int column = 0; column < model->columnCount(); ++column)
            headers << model->headerData(column, Qt::Horizontal).toString();
        EXPECT_EQ(headers, (QStringList {"Nome", "Tamanho", "Tipo", "Data de modificação"}));
        // Column 2 of the source model is the type column.
        const QModelIndex loja = model->index(QDir(folder.path()).filePath(QStringLiteral("loja")), 2);
        EXPECT_EQ(model->data(loja).toString(), QStringLiteral("Pasta")) << "the type column of a folder";

        // Dates and sizes as the dialog lists them.
        useDefaultLocaleInFileList(dialog);
        const QAbstractProxyModel* list = dialog.proxyModel();
        ASSERT_NE(list, nullptr);
        const QModelIndex database = model->index(databasePath);
        // QFileSystemModel gathers file information in the background, so the test waits until the
        // file's size is known before reading the list.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->size(database) == 2048; }));
        const QModelIndex shown = list->mapFromSource(database);
        // Columns 1 and 3 of the proxy are size and date. 2048 bytes show as 2,00 KiB, with a
        // decimal comma.
        EXPECT_EQ(list->index(shown.row(), 1, shown.parent()).data().toString(), QStringLiteral("2,00 KiB"));
        EXPECT_EQ(list->index(shown.row(), 3, shown.parent()).data().toString(),
            QStringLiteral("17/12/2026 21:42"));
    }
    EXPECT_EQ(QLocale(), QLocale::c()) << "the default locale comes back";
    // Translating Folder now returns the English text, so the catalogue was removed when the
    // object went out of scope.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"), QStringLiteral("Folder"));
    // Restores the locale saved at the start of the test.
    QLocale::setDefault(saved);
}
