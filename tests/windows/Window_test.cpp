// The window on Windows' own platform plugin, under wine on a virtual X screen: the real window
// driven in-process as an operator would (QtTest is not part of Qt for Windows here).

#include "TelaPrincipal.h"

#include "testing/RecordingMessageBoxes.h"
#include "tests/gui/ScopedMessagePump.h"
#include "tests/gui/WindowParts.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Spins the event loop in slices of at most 10 ms until the condition holds or the deadline
// passes. It then asks done() once more, so a condition that came true during the last slice still
// counts, and returns that final answer.
bool waitUntil(const std::function<bool()>& done, int milliseconds = 10000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Each test gets a new temporary store holding loja12/origem, a shown window and recorded message
// boxes. Members are built in declaration order, so boxes exists before window, and the part<>
// lookups run only after window is built.
class WindowUnderWine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store.isValid());
        ASSERT_TRUE(QDir(store.path()).mkpath(QStringLiteral("loja12/origem")));
        window.show();
        // Clicks need a window that is visible and whose native window is exposed. If that does
        // not happen within ten seconds, the assertion ends the test in SetUp.
        ASSERT_TRUE(waitUntil([&] { return window.isVisible() && window.windowHandle()->isExposed(); }));
    }

    // Answers the next modal file dialog with the name given, or cancels it; notes its folder.
    void answerDialog(std::optional<QString> name)
    {
        // The one timer is reused by every call, so the handler left from an earlier call is
        // dropped first; otherwise two handlers would answer the same dialog.
        poll.disconnect();
        // The dialog runs modally inside click(), and the tests read dialogFolder as soon as
        // click() returns. The 20 ms timer keeps firing in the dialog's own event loop, finds the
        // dialog as the active modal widget and answers it there.
        QObject::connect(&poll, &QTimer::timeout, [this, name] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopping on the first dialog found means each call answers exactly one dialog.
            poll.stop();
            dialogFolder = dialog->directory().absolutePath();
            if (name) {
                // The name is typed into the dialog's name field, found by its object name, and
                // the dialog is then accepted, as an operator pressing the button would.
                dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(*name);
                static_cast<QDialog*>(dialog)->accept();
            } else
                dialog->reject();
        });
        poll.start(20);
    }

    // The store folder inside the temporary directory; SetUp created it with origem inside.
    QString storeFolder() const { return QDir(store.path()).filePath(QStringLiteral("loja12")); }

    QTemporaryDir store;
    ScopedMessagePump pump;
    RecordingMessageBoxes boxes;
    TFPrincipal window;
    QPushButton* btnAbrir = part<QPushButton>(window, "btnAbrir");
    QPushButton* btnConverter = part<QPushButton>(window, "btnConverter");
    QPushButton* btnSair = part<QPushButton>(window, "btnSair");
    TDirectoryOutline* tree = part<TDirectoryOutline>(window, "dcoCaminhoBDOrigem");
    QTimer poll;
    QString dialogFolder;
};

TEST_F(WindowUnderWine, TheFolderTreeListsTheStoresFolder)
{
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    ASSERT_NE(model, nullptr);
    window.selectSourceFolder(storeFolder());
    EXPECT_EQ(tree->Directory(), storeFolder());
    // QFileSystemModel fills a folder's rows asynchronously once it is expanded, so the test waits
    // for the single row origem instead of reading at once.
    const QModelIndex store = model->index(storeFolder());
    tree->expand(store);
    ASSERT_TRUE(waitUntil([&] { return model->rowCount(store) == 1; }));
    EXPECT_EQ(model->fileName(model->index(0, 0, store)), QStringLiteral("origem"));
    // A drive letter heads the path, as Windows names it.
    EXPECT_EQ(QDir::toNativeSeparators(tree->Directory()).mid(1, 2), QStringLiteral(":\\"));
}

TEST_F(WindowUnderWine, AbrirOpensItsDialogAndCancellingLeavesTheWindowAsItWas)
{
    answerDialog(std::nullopt);
    btnAbrir->click();
    // dialogFolder is set only by the poll handler, so an empty folder means no file dialog was
    // ever found.
    EXPECT_FALSE(dialogFolder.isEmpty()) << "no file dialog came up";
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_TRUE(btnAbrir->isEnabled() && btnConverter->isEnabled() && btnSair->isEnabled());
}

// Without fbclient.dll "Abrir" says what to install, "Corrigir" then finds no connection, and
// the window goes on: "Abrir" opens its dialog again.
TEST_F(WindowUnderWine, WithoutTheFirebirdClientTheWindowSaysWhatToInstallAndStaysUsable)
{
    // The database file only has to exist; it is left empty.
    const QString database = QDir(storeFolder()).filePath(QStringLiteral("LOJA.FB"));
    QFile file(database);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    window.selectSourceFolder(QDir(storeFolder()).filePath(QStringLiteral("origem")));

    // The name is typed with backslashes, as an operator on Windows would type it.
    answerDialog(QDir::toNativeSeparators(database));
    btnAbrir->click();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Error);
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("fbclient.dll")))
        << boxes.shown[0].text.toStdString();
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("Instale o Firebird")))
        << boxes.shown[0].text.toStdString();

    // Each box is appended to boxes.shown, so the second failure is index 1.
    btnConverter->click();
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_EQ(boxes.shown[1].kind, MessageKind::Warning);
    EXPECT_TRUE(
        boxes.shown[1].text.startsWith(QStringLiteral("Não foi possível se conectar ao Banco de Dados!")));
    EXPECT_TRUE(btnAbrir->isEnabled() && btnConverter->isEnabled() && btnSair->isEnabled());

    // answerDialog re-arms the poll, which the first answer stopped.
    answerDialog(std::nullopt);
    btnAbrir->click();
    EXPECT_FALSE(dialogFolder.isEmpty()) << "no file dialog came up after the failure";
}

}  // namespace
