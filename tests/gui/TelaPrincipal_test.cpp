/*
 * Drives the main window TFPrincipal as an operator would, clicking its buttons, selecting folders
 * in its tree and answering its file chooser, while message boxes are recorded instead of shown.
 * TelaPrincipalTest builds the window with fixed format settings, the window's message pump
 * installed and a box recorder that also notes whether the buttons were enabled.
 * TelaPrincipalComBancoTest adds a temporary folder of DBF tables and a destination database
 * holding four prescriptions, two of which match orphans in the source. Tests watch or interrupt a
 * run through ScopedProcessMessagesHandler callbacks, which the run calls before its loop and once
 * per record. TearDown rolls back and closes the database before the fixture's own members remove
 * it.
 */
#include "MessagePump.h"
#include "TelaPrincipal.h"
#include "WidgetMessageBoxes.h"

#include "correction/ClassesConversaoController.h"
#include "platform/Credentials.h"
#include "platform/Signals.h"
#include "support/EngineFailures.h"

#include "correction/RunSetup.h"
#include "platform/Credentials.h"
#include "platform/FormatSettings.h"
#include "support/DestinationDatabase.h"
#include "testing/DbfWriter.h"
#include "testing/RecordingMessageBoxes.h"
#include "testing/ScopedState.h"
#include "tests/gui/ScopedMessagePump.h"
#include "tests/gui/WindowParts.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The window's texts, written out here so that a slip in the window's own copy shows.
const QString kEmptyPath = QStringLiteral("O caminho do banco de dados está vazio!");
// Compared exactly against the box text, so the trailing space after the last exclamation mark is
// part of what must match.
const QString kNoConnection = QStringLiteral(
    "Não foi possível se conectar ao Banco de Dados! Verifique sua conexão ou se o arquivo selecionado é "
    "válido! ");
const QString kSuccess = QStringLiteral("Correção concluída com sucesso!");
// Shown with MessageKind::Information when the operator answers yes to stopping a run, as the stop
// tests expect.
const QString kStopped
    = QStringLiteral("Correção interrompida a pedido do usuário; nada foi alterado no banco.");

// The legacy tables of a source folder: clients 1 and 2; prescriptions 10 (client 1), 20 and 30
// (clients 7 and 8, which are gone: orphans).
void writeSourceTables(const QString& folder)
{
    // One character column of width 10 with clients 1 and 2, so any prescription whose FT01CLI is
    // another code counts as an orphan.
    DbfWriter clients(
        QDir(folder).filePath(QStringLiteral("FTCLI01.DBF")), {{QStringLiteral("COD_CLI"), 'C', 10}});
    clients.addRow({QStringLiteral("1")});
    clients.addRow({QStringLiteral("2")});
    clients.finish();
    // The date column FT01ULTBA is given no width, unlike the character and numeric columns.
    DbfWriter prescriptions(QDir(folder).filePath(QStringLiteral("FTMOD01.DBF")),
        {{QStringLiteral("COD_GER"), 'N', 8}, {QStringLiteral("FT01CLI"), 'C', 10},
            {QStringLiteral("COD_VEN"), 'C', 6}, {QStringLiteral("FT01ULTBA"), 'D'},
            {QStringLiteral("FT01LEN"), 'C', 75}});
    // Client 1 exists, so prescription 10 is no orphan; in the destination it is paired with
    // client "00000001".
    prescriptions.addRow({"10", "1", "3", "20240105", "Miopia"});
    // Clients 7 and 8 are absent from FTCLI01, so prescriptions 20 and 30 are the two orphans the
    // run looks for in the destination.
    prescriptions.addRow({"20", "7", "3", "20240210", "Astigmatismo"});
    prescriptions.addRow({"30", "8", "12", "20230301", "Presbiopia"});
    prescriptions.finish();
}

// Message boxes that also note whether the window's buttons were enabled when each box came up.
class BoxesWithButtonState : public RecordingMessageBoxes {
public:
    // Records the box first, then looks at the three buttons, so buttonsEnabled gets exactly one
    // entry per recorded box.
    void show(MessageKind kind, const QString& text) override
    {
        RecordingMessageBoxes::show(kind, text);
        // Starts false when no window is set, and the && then skips every lookup, so a recorder
        // without a window never dereferences it.
        bool enabled = window != nullptr;
        for (const char* name : {"btnAbrir", "btnConverter", "btnSair"})
            enabled = enabled && window->findChild<QPushButton*>(QLatin1String(name))->isEnabled();
        // True only when Abrir, Corrigir and Sair were all enabled at the moment the box came up.
        buttonsEnabled.append(enabled);
    }
    TFPrincipal* window = nullptr;
    QList<bool> buttonsEnabled;
};

// Processes events until done() holds or the time is up; true when it holds.
bool waitUntil(const std::function<bool()>& done, int milliseconds = 5000)
{
    // The deadline counts from here; the loop stops on whichever comes first, the condition or its
    // expiry.
    QDeadlineTimer deadline(milliseconds);
    // qWait keeps processing events during each 10 ms pause, so models that load asynchronously
    // can fill in meanwhile.
    while (!done() && !deadline.hasExpired())
        QTest::qWait(10);
    // Evaluated once more, so a condition that came true just as the deadline passed still counts
    // as met.
    return done();
}

// Kind and text only, so whole lists of boxes can be compared with EXPECT_EQ.
struct Box {
    MessageKind kind;
    QString text;
    // Equal only when both the kind and the full text match.
    bool operator==(const Box& other) const { return kind == other.kind && text == other.text; }
};

// Lets googletest print a Box in failure messages as the kind's standard title followed by the
// text.
void PrintTo(const Box& box, std::ostream* out)
{
    *out << standardTitle(box.kind).toStdString() << ": " << box.text.toStdString();
}

// The window on its own, its dialog replaced and its boxes recorded.
class TelaPrincipalTest : public ::testing::Test {
protected:
    // Removing the remembered folder makes the first Abrir of every test start in the user's home
    // folder, as the Abrir test expects.
    void SetUp() override
    {
        // "Abrir" starts in the folder of the last database opened; no test inherits another's.
        QSettings(QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication))
            .remove(QStringLiteral("destino/ultima_pasta"));
        // Gives the recorder a window to inspect, so each box notes the buttons' state.
        boxes.window = &window;
        // The replaced chooser notes the folder it was opened in and returns whatever abrir() set;
        // std::nullopt plays the part of a cancelled dialog.
        window.setDatabaseFileChooser([this](const QString& initialFolder) {
            dialogFolders.append(initialFolder);
            return nextChoice;
        });
        // The window must be exposed before any mouse click or screen grab; the ASSERT ends the
        // test if it never is.
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // A real mouse click on the button rather than a direct call, so disabled buttons ignore it.
    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // The choice is stored before the click because the chooser reads nextChoice while the click
    // is being handled.
    void abrir(const std::optional<QString>& choice)
    {
        nextChoice = choice;
        click(btnAbrir);
    }

    // Copies the recorder's entries into Box values so tests can compare whole lists and print
    // them on failure.
    QList<Box> shown() const
    {
        QList<Box> result;
        for (const auto& box : boxes.shown)
            result.append({box.kind, box.text});
        return result;
    }

    // Declared first, so it is built before the window and restored only after the window is
    // destroyed.
    ScopedFormatSettings settings {FormatSettings {u'/', QStringLiteral("dd/mm/yyyy"), u','}};
    // Built before the window and destroyed after it, so the pump is installed for the window's
    // whole life.
    ScopedMessagePump pump;
    // Declared before the window, so it outlives the window its window pointer refers to.
    BoxesWithButtonState boxes;
    TFPrincipal window;
    // The components, found by their names as a tester would find them.
    QPushButton* btnAbrir = part<QPushButton>(window, "btnAbrir");
    QPushButton* btnConverter = part<QPushButton>(window, "btnConverter");
    QPushButton* btnSair = part<QPushButton>(window, "btnSair");
    QLineEdit* edtCaminhoBDDestino = part<QLineEdit>(window, "edtCaminhoBDDestino");
    TDirectoryOutline* dcoCaminhoBDOrigem = part<TDirectoryOutline>(window, "dcoCaminhoBDOrigem");
    TProgressGauge* Barra = part<TProgressGauge>(window, "Barra");
    TInfoLabel* lblInfo = part<TInfoLabel>(window, "lblInfo");
    // Empty by default: a click on Abrir without abrir() gets the same answer as a cancelled
    // dialog.
    std::optional<QString> nextChoice;
    QStringList dialogFolders;
};

// The window with a source folder and a destination database: prescriptions 10 to 40, of which
// 20 and 30 are the source's orphans.
class TelaPrincipalComBancoTest : public TelaPrincipalTest {
protected:
    // The base SetUp runs first so the window is shown before the source tables and the
    // destination rows are prepared.
    void SetUp() override
    {
        TelaPrincipalTest::SetUp();
        // The temporary folder can fail to be created; the tables must not be written elsewhere.
        ASSERT_TRUE(source.isValid());
        writeSourceTables(source.path());
        // Client codes here are eight digits where the source has "1", "7" and "8"; prescription
        // 10 matches the source's non-orphan, 20 and 30 its orphans, and 40 has no source row, so
        // a run removes 20 and 30 and leaves 10 and 40.
        destination.insertPrescription(10, "00000001", "00000003", QDate(2024, 1, 5), "Miopia");
        destination.insertPrescription(20, "00000007", "00000003", QDate(2024, 2, 10), "Astigmatismo");
        destination.insertPrescription(30, "00000008", "00000012", QDate(2023, 3, 1), "Presbiopia");
        destination.insertPrescription(40, "00000009", "00000001", QDate(2022, 6, 7), "Hipermetropia");
    }

    // The window lets go of the database before the fixture removes it.
    void TearDown() override
    {
        // A test may leave a run's transaction open; rolling it back first lets Close() succeed.
        if (window.transaction()->InTransaction())
            window.transaction()->Rollback();
        // Members of this class are destroyed before those of the base, so the destination goes
        // while the window still exists; closing here lets go of it first.
        window.database()->Close();
    }

    // Counts the destination's rows with the given NUMRECEITA, for example 1 for 10 and 0 for 20
    // after a successful run.
    qint64 remaining(int numReceita)
    {
        return destination.scalar(
            QStringLiteral("select count(*) from CAB_RECEITAOFTALMOLOGICA where NUMRECEITA = %1")
                .arg(numReceita));
    }

    // Removed with its tables when the fixture is destroyed.
    QTemporaryDir source;
    DestinationDatabase destination;
};

TEST_F(TelaPrincipalTest, IsAFixedWindowWithItsTitleAndFont)
{
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Ferramenta de Correção de Receitas Oftalmológicas"));
    // 624 by 333 pixels, and the flags allow minimising but not maximising.
    EXPECT_EQ(window.size(), QSize(624, 333));
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // QFontInfo reports the font actually resolved, so this checks the pixel size the window
    // really draws with.
    EXPECT_EQ(QFontInfo(window.font()).pixelSize(), 11);
}

// Where each component sits, on which parent, with which caption. Captions may grow to the
// right when the machine lacks Tahoma; everything else sits exactly.
struct Placement {
    // Object name of the component, looked up with part<>.
    const char* name;
    // Expected object name of the component's parent widget.
    const char* parent;
    // Expected x, y, width and height in the parent's coordinates.
    QRect geometry;
    // True only for labels, whose width may exceed the given one when the font is replaced.
    bool mayGrow = false;
    // Expected caption; null means the component's text is not checked.
    const char16_t* text = nullptr;
    // Checked only when a caption is given.
    bool bold = false;
};

// Every entry with a caption is either a QLabel or a QPushButton, which is what the caption check
// relies on.
const Placement kPlacements[] = {
    {"pnlCabecalho", "FPrincipal", {0, 0, 633, 73}},
    {"imgLogo", "pnlCabecalho", {1, 10, 137, 64}},
    {"imgComp", "pnlCabecalho", {503, 1, 132, 71}},
    {"Label2", "pnlCabecalho", {150, 25, 272, 18}, true, u"Ferramenta de Correção de Receitas", true},
    {"Label3", "FPrincipal", {3, 75, 275, 13}, true, u"Selecione a Pasta do Banco de Dados de Origem: ",
        true},
    {"dcoCaminhoBDOrigem", "FPrincipal", {3, 92, 610, 113}},
    {"Label1", "FPrincipal", {5, 220, 210, 13}, true, u"Caminho do Banco de Dados Varnebo: ", true},
    {"edtCaminhoBDDestino", "FPrincipal", {5, 238, 516, 21}},
    {"btnAbrir", "FPrincipal", {536, 235, 83, 25}, false, u"Abrir"},
    {"Barra", "FPrincipal", {7, 281, 611, 15}},
    {"btnConverter", "FPrincipal", {447, 302, 85, 25}, false, u"Corrigir"},
    {"btnSair", "FPrincipal", {535, 302, 83, 25}, false, u"Sair"},
};

TEST_F(TelaPrincipalTest, PlacesEachComponentAsTheLayoutSays)
{
    for (const Placement& p : kPlacements) {
        // Names the component in every failure reported during this pass of the loop.
        SCOPED_TRACE(p.name);
        auto* widget = part<QWidget>(window, p.name);
        // A missing component ends the whole test, since the checks after it would dereference
        // null.
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), QLatin1String(p.parent));
        const QRect actual = widget->geometry();
        EXPECT_EQ(actual.topLeft(), p.geometry.topLeft());
        EXPECT_EQ(actual.height(), p.geometry.height());
        // Only the width may grow; position and height must match exactly in every case.
        if (p.mayGrow)
            EXPECT_GE(actual.width(), p.geometry.width());
        else
            EXPECT_EQ(actual.width(), p.geometry.width());
        if (p.text) {
            // The casts pick the caption from whichever kind of widget the entry names.
            const QString text = qobject_cast<QLabel*>(widget) ? qobject_cast<QLabel*>(widget)->text()
                                                               : qobject_cast<QPushButton*>(widget)->text();
            EXPECT_EQ(text, QString::fromUtf16(p.text));
            EXPECT_EQ(widget->font().bold(), p.bold);
        }
    }
    // The information line sizes itself to its text; only its corner is fixed.
    EXPECT_EQ(lblInfo->pos(), QPoint(9, 262));
    EXPECT_TRUE(lblInfo->font().bold());
}

TEST_F(TelaPrincipalTest, ShowsItsPicturesTitleStyleAndButtonPictures)
{
    EXPECT_FALSE(part<QLabel>(window, "imgLogo")->pixmap().isNull());
    EXPECT_FALSE(part<QLabel>(window, "imgComp")->pixmap().isNull());
    auto* title = part<QLabel>(window, "Label2");
    EXPECT_EQ(title->font().pixelSize(), 15);
    // Dark red, with 0x80 in the red channel and zero green and blue.
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(0x80, 0, 0));
    for (QPushButton* button : {btnAbrir, btnConverter, btnSair}) {
        // Both states are drawn at 16 pixels from the same icon, so a generated greyed copy would
        // also differ; the check requires only that the pictures are not identical.
        const QImage normal = button->icon().pixmap(16, QIcon::Normal).toImage();
        const QImage disabled = button->icon().pixmap(16, QIcon::Disabled).toImage();
        EXPECT_FALSE(normal.isNull());
        EXPECT_NE(normal, disabled) << "a picture of its own for the disabled state";
    }
}

TEST_F(TelaPrincipalTest, StartsIdleAndDisconnected)
{
    for (QPushButton* button : {btnAbrir, btnConverter, btnSair})
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_FALSE(edtCaminhoBDDestino->isEnabled());
    EXPECT_TRUE(edtCaminhoBDDestino->text().isEmpty());
    EXPECT_TRUE(lblInfo->text().isEmpty());
    // MaxValue is the gauge's own scale, starting at 100 with nothing done, shown as 0%.
    EXPECT_EQ(Barra->MaxValue(), 100);
    EXPECT_EQ(Barra->Progress(), 0);
    EXPECT_EQ(Barra->text(), QStringLiteral("0%"));
    EXPECT_FALSE(window.database()->Connected());
    EXPECT_FALSE(window.transaction()->InTransaction());
    // The window's transaction is the database's default one, so committing or rolling back one
    // acts on the other.
    EXPECT_EQ(window.transaction(), window.database()->DefaultTransaction());
    EXPECT_EQ(dcoCaminhoBDOrigem->Directory(), QDir::currentPath());
}

TEST_F(TelaPrincipalTest, TabsThroughTreeAndButtonsInOrder)
{
    // The disabled edit and the panel take no focus, so they drop out of the cycle.
    QStringList order;
    // Walks the focus chain from the tree, keeping only named, enabled widgets that accept focus.
    QWidget* widget = dcoCaminhoBDOrigem;
    for (int i = 0; i < 4; ++i) {
        order << widget->objectName();
        do
            widget = widget->nextInFocusChain();
        // Skips the disabled edit and any widget without a name or focus, such as the panel.
        while (
            widget->focusPolicy() == Qt::NoFocus || !widget->isEnabled() || widget->objectName().isEmpty());
    }
    EXPECT_EQ(order, (QStringList {"dcoCaminhoBDOrigem", "btnAbrir", "btnConverter", "btnSair"}));
    // After four steps the walk is back at the tree, so the cycle holds exactly these four
    // widgets.
    EXPECT_EQ(widget, dcoCaminhoBDOrigem);

    // A second walk over the raw chain, disabled widgets included, records the positions of the
    // edit and of Abrir.
    int edit = -1, abrir = -1;
    int position = 0;
    for (QWidget* w = dcoCaminhoBDOrigem->nextInFocusChain(); w != dcoCaminhoBDOrigem;
         w = w->nextInFocusChain(), ++position) {
        if (w == edtCaminhoBDDestino)
            edit = position;
        if (w == btnAbrir)
            abrir = position;
    }
    EXPECT_LT(edit, abrir) << "the edit stands between the tree and Abrir";
}

TEST_F(TelaPrincipalTest, FolderTreeYieldsTheSelectedFolderAndMarksLeafFolders)
{
    // The tree's model is a QFileSystemModel, which the checks below need for paths and indexes.
    auto* model = qobject_cast<QFileSystemModel*>(dcoCaminhoBDOrigem->model());
    ASSERT_NE(model, nullptr);
    // Opened at the working directory, which stays in sight while the tree lists its ancestors.
    EXPECT_EQ(model->filePath(dcoCaminhoBDOrigem->currentIndex()), QDir::currentPath());
    // The model lists folders asynchronously, so the current row may come into view only after
    // some events.
    EXPECT_TRUE(waitUntil([&] {
        const QRect row = dcoCaminhoBDOrigem->visualRect(dcoCaminhoBDOrigem->currentIndex());
        return dcoCaminhoBDOrigem->viewport()->rect().contains(row);
    }));

    QTemporaryDir tree;
    ASSERT_TRUE(QDir(tree.path()).mkpath(QStringLiteral("pai/folha")));
    const QString parent = QDir(tree.path()).filePath(QStringLiteral("pai"));
    const QString leaf = QDir(parent).filePath(QStringLiteral("folha"));

    // Selecting a folder makes it current and expands the tree down to it, so its parent folder is
    // expanded.
    window.selectSourceFolder(parent);
    EXPECT_EQ(dcoCaminhoBDOrigem->Directory(), parent);
    EXPECT_EQ(model->filePath(dcoCaminhoBDOrigem->currentIndex()), parent);
    EXPECT_TRUE(dcoCaminhoBDOrigem->isExpanded(model->index(tree.path())));

    // Exposes the delegate's protected initStyleOption and reuses its constructor, so the picture
    // chosen for a folder can be read directly.
    struct Probe : TFolderItemDelegate {
        using TFolderItemDelegate::initStyleOption;
        using TFolderItemDelegate::TFolderItemDelegate;
    } probe(model, nullptr);
    // Drawn at 12 pixels, the same size used for the pictures compared against it.
    const QImage leafPicture = QIcon(QStringLiteral(":/pictures/pasta-folha.png")).pixmap(12).toImage();
    auto pictureOf = [&](const QString& path) {
        QStyleOptionViewItem option;
        probe.initStyleOption(&option, model->index(path));
        return option.icon.pixmap(12).toImage();
    };
    // "folha" has no subfolders and gets the leaf picture; "pai" holds one and does not.
    EXPECT_EQ(pictureOf(leaf), leafPicture);
    EXPECT_NE(pictureOf(parent), leafPicture);
    // Rows are 13 pixels high, here from the delegate and below from the view itself.
    EXPECT_EQ(probe.sizeHint(QStyleOptionViewItem(), model->index(leaf)).height(), 13);

    // Clicking a folder selects it.
    dcoCaminhoBDOrigem->expand(model->index(parent));
    // Expanding starts an asynchronous load; the click needs the child row listed first.
    ASSERT_TRUE(waitUntil([&] { return model->rowCount(model->index(parent)) == 1; }));
    dcoCaminhoBDOrigem->scrollTo(model->index(leaf));
    const QRect row = dcoCaminhoBDOrigem->visualRect(model->index(leaf));
    ASSERT_TRUE(dcoCaminhoBDOrigem->viewport()->rect().contains(row.center()));
    EXPECT_EQ(row.height(), 13);
    // Clicking the centre of the leaf's row makes it the selected folder.
    QTest::mouseClick(dcoCaminhoBDOrigem->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(dcoCaminhoBDOrigem->Directory(), leaf);
}

TEST_F(TelaPrincipalTest, TheOpenDialogStartsInTheGivenFolderAndListsDatabaseFilesOfAnyCase)
{
    QTemporaryDir folder;
    // Two database files that differ only in the case of the extension, and one file the filter
    // must leave out.
    for (const char* name : {"LOJA.FB", "filial.fb", "notas.txt"}) {
        QFile file(QDir(folder.path()).filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A window of its own, because the fixture's window has its chooser replaced.
    TFPrincipal withItsDialog;  // the fixture's window has its dialog replaced
    QString startFolder;
    QStringList filters, listed;
    // Answers the dialog once it is up; the timer stays in the test's scope.
    QTimer poll;
    poll.setInterval(10);
    const auto answer = [&](bool accept) {
        // Drops the previous call's handler, so the second answer does not also run the first.
        poll.disconnect();
        // accept is captured by value because the handler runs after answer() has returned.
        QObject::connect(&poll, &QTimer::timeout, [&, accept] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // The dialog may not be up yet; the timer keeps polling until it is.
            if (!dialog)
                return;
            // Stopped before anything else, so the dialog is handled once even though waitUntil
            // below processes events.
            poll.stop();
            startFolder = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            auto* model = dialog->findChild<QFileSystemModel*>();
            const QModelIndex files = model->index(folder.path());
            // The dialog's model also loads asynchronously; 2 is the number of files the filter
            // should list.
            waitUntil([&] { return model->rowCount(files) >= 2; });
            listed.clear();
            for (int row = 0; row < model->rowCount(files); ++row)
                listed << model->fileName(model->index(row, 0, files));
            // Sorted because the model's row order is not fixed.
            listed.sort();
            // As the operator types it: selectFile() leaves the name out when the edit has focus.
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(QStringLiteral("filial.fb"));
            // Accepting returns the typed file; rejecting makes chooseDatabaseFile() return
            // std::nullopt.
            accept ? static_cast<QDialog*>(dialog)->accept() : dialog->reject();
        });
        poll.start();
    };

    answer(true);
    // The chooser returns the full path of the typed name inside the starting folder.
    EXPECT_EQ(withItsDialog.chooseDatabaseFile(folder.path()),
        QDir(folder.path()).filePath(QStringLiteral("filial.fb")));
    EXPECT_EQ(startFolder, folder.path());
    EXPECT_EQ(filters, QStringList {QStringLiteral("Banco de dados Firebird (*.FB *.fb)")});
    EXPECT_EQ(listed, (QStringList {QStringLiteral("LOJA.FB"), QStringLiteral("filial.fb")}));

    answer(false);
    EXPECT_EQ(withItsDialog.chooseDatabaseFile(folder.path()), std::nullopt);
}

TEST_F(TelaPrincipalTest, CorrigirRightAfterStartUpWarnsOfTheEmptyPathAndRunsNothing)
{
    QTemporaryDir folder;
    window.selectSourceFolder(folder.path());
    int processed = 0;
    // Counts calls to the run's ProcessMessages(); zero means the run never reached its loop.
    ScopedProcessMessagesHandler counting([&] { ++processed; });
    click(btnConverter);
    EXPECT_EQ(shown(), (QList<Box> {{MessageKind::Warning, kEmptyPath}}));
    EXPECT_EQ(processed, 0);
    // A run ends with MaxValue 0, so 100 shows that none started.
    EXPECT_EQ(Barra->MaxValue(), 100) << "a run would have reset the gauge";
    EXPECT_TRUE(CaminhoOrigem.isEmpty());
}

TEST_F(TelaPrincipalComBancoTest, AbrirConnectsStartsTheTransactionAndCancellingDisconnects)
{
    abrir(destination.path());
    // The first dialog starts in the home folder; the second, in the folder of the database opened
    // last.
    EXPECT_EQ(dialogFolders, QStringList {QDir::homePath()}) << "nothing opened before: the user's home";
    EXPECT_EQ(edtCaminhoBDDestino->text(), destination.path());
    EXPECT_EQ(window.database()->DatabaseName, destination.path());
    EXPECT_TRUE(window.database()->Connected());
    EXPECT_TRUE(window.transaction()->InTransaction());

    // Cancelling disconnects and ends the transaction but leaves the previous path in the edit.
    abrir(std::nullopt);
    EXPECT_EQ(dialogFolders.value(1), destination.folder()) << "the folder of the database opened last";
    EXPECT_FALSE(window.database()->Connected());
    EXPECT_FALSE(window.transaction()->InTransaction());
    EXPECT_EQ(edtCaminhoBDDestino->text(), destination.path());

    click(btnConverter);
    EXPECT_EQ(shown(), (QList<Box> {{MessageKind::Warning, kNoConnection}}));
    // The warning comes before anything is deleted, so all four rows remain.
    EXPECT_EQ(destination.prescriptionCount(), 4);
}

TEST_F(TelaPrincipalTest, AFileThatIsNoDatabaseIsReportedAndLeavesTheWindowDisconnected)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("LIXO.FB"));
    QFile junk(path);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' make a file that no database engine accepts.
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    QString serverText;
    // Opens the same file with a separate TIBDatabase to capture the engine's own message, so the
    // box is compared with exactly that text.
    try {
        TIBDatabase probe;
        probe.DatabaseName = path;
        probe.Open();
    } catch (const DatabaseError& error) {
        serverText = error.message();
    }
    // The open must have thrown a DatabaseError; without a message there is nothing to compare.
    ASSERT_FALSE(serverText.isEmpty());

    abrir(path);
    EXPECT_EQ(shown(), (QList<Box> {{MessageKind::Error, serverText}}));
    EXPECT_EQ(edtCaminhoBDDestino->text(), path);
    EXPECT_FALSE(window.database()->Connected());
    EXPECT_FALSE(window.transaction()->InTransaction());
    EXPECT_TRUE(btnAbrir->isEnabled());

    click(btnConverter);
    // The error from Abrir, then the no-connection warning from Corrigir.
    EXPECT_EQ(shown().size(), 2);
    EXPECT_EQ(shown().value(1), (Box {MessageKind::Warning, kNoConnection}));
}

TEST_F(TelaPrincipalComBancoTest, CorrigirRunsTheCorrectionWithOnlySairEnabledAndRestoresTheWindow)
{
    struct Seen {
        bool abrirOrCorrigirEnabled;
        bool sairEnabled;
        QString line;
    };
    QList<Seen> seen;
    // Runs the real pump first, so each sample sees the widgets as the run last updated them.
    ScopedProcessMessagesHandler watching([&] {
        MessagePump::instance().processMessages();
        seen.append(
            {btnAbrir->isEnabled() || btnConverter->isEnabled(), btnSair->isEnabled(), lblInfo->text()});
    });
    window.selectSourceFolder(source.path());
    abrir(destination.path());
    click(btnConverter);

    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown()[0].kind, MessageKind::Information);
    // The success headline is followed by a newline, after which the run's details come.
    EXPECT_TRUE(shown()[0].text.startsWith(kSuccess + QLatin1Char('\n')));
    EXPECT_EQ(CaminhoOrigem, source.path());
    // Two orphans give three calls: one before the loop, then one for each record.
    ASSERT_EQ(seen.size(), 3) << "once before the loop and once per orphan";
    for (const Seen& s : seen) {
        EXPECT_FALSE(s.abrirOrCorrigirEnabled);
        EXPECT_TRUE(s.sairEnabled) << "the way to stop the run";
    }
    EXPECT_EQ(seen.last().line, QStringLiteral("Corrigindo Receitas Oftalmológicas - Registro 2 de 2"))
        << "the last record is always drawn";

    // One box, shown while the buttons were still disabled.
    EXPECT_EQ(boxes.buttonsEnabled, QList<bool> {false}) << "the success box comes before the buttons return";
    EXPECT_TRUE(btnAbrir->isEnabled());
    EXPECT_TRUE(btnConverter->isEnabled());
    EXPECT_TRUE(btnSair->isEnabled());
    EXPECT_EQ(Barra->Progress(), 0);
    // MaxValue is 0 after a run while the bar's maximum stays 100, so the bar never becomes a busy
    // indicator.
    EXPECT_EQ(Barra->MaxValue(), 0);
    EXPECT_EQ(Barra->maximum(), 100) << "no busy indicator";
    EXPECT_EQ(Barra->text(), QStringLiteral("0%"));
    EXPECT_TRUE(lblInfo->text().isEmpty());
    EXPECT_TRUE(window.database()->Connected());
    EXPECT_FALSE(window.transaction()->InTransaction());
    // Only the orphans 20 and 30 are removed; 10 and 40 stay.
    EXPECT_EQ(remaining(10), 1);
    EXPECT_EQ(remaining(20), 0);
    EXPECT_EQ(remaining(30), 0);
    EXPECT_EQ(remaining(40), 1);
}

TEST_F(TelaPrincipalComBancoTest, ASecondRunNeedsNoNewAbrirAndDeletesNothingMore)
{
    window.selectSourceFolder(source.path());
    abrir(destination.path());
    click(btnConverter);
    // The second click reuses the open connection; one dialog folder shows that Abrir ran once.
    click(btnConverter);

    ASSERT_EQ(shown().size(), 2);
    EXPECT_EQ(shown()[0].kind, MessageKind::Information);
    EXPECT_TRUE(shown()[0].text.startsWith(kSuccess));
    // The second found the store corrected: no success to report.
    EXPECT_EQ(shown()[1].kind, MessageKind::Warning);
    // The second run finds 20 and 30 already gone and reports that nothing was removed.
    EXPECT_TRUE(shown()[1].text.startsWith(QStringLiteral("Nenhuma receita foi removida: ")));
    EXPECT_EQ(dialogFolders.size(), 1);
    // Four rows less the two removed by the first run.
    EXPECT_EQ(destination.prescriptionCount(), 2);
    EXPECT_FALSE(window.transaction()->InTransaction());
    EXPECT_EQ(Barra->MaxValue(), 0);
}

TEST_F(TelaPrincipalComBancoTest, AFailedRunIsReportedByTheRunAndTheWindowRecovers)
{
    QTemporaryDir empty;
    // A folder with no tables makes the run fail before deleting anything.
    window.selectSourceFolder(empty.path());
    abrir(destination.path());
    click(btnConverter);

    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown().constFirst().kind, MessageKind::Error);
    EXPECT_TRUE(
        shown().constFirst().text.startsWith(QStringLiteral("Ocorreu um erro durante a correção! Motivo: ")));
    // The window recovers: Corrigir is enabled again and no transaction is left open.
    EXPECT_TRUE(btnConverter->isEnabled());
    EXPECT_EQ(Barra->MaxValue(), 0);
    EXPECT_FALSE(window.transaction()->InTransaction());
    EXPECT_EQ(destination.prescriptionCount(), 4);
}

TEST_F(TelaPrincipalComBancoTest, AnErrorThatLeavesTheRunIsReportedAfterTheButtonsAreBack)
{
    // Something the run does not handle itself (it handles std::exception) escapes mid-run.
    struct Interrupted { };
    window.selectSourceFolder(source.path());
    abrir(destination.path());
    // Thrown from the first ProcessMessages() call of the run.
    ScopedProcessMessagesHandler interrupting([] { throw Interrupted {}; });
    click(btnConverter);

    EXPECT_EQ(shown(), (QList<Box> {{MessageKind::Error, QStringLiteral("Erro desconhecido")}}));
    // The one box appeared after all three buttons were enabled again.
    EXPECT_EQ(boxes.buttonsEnabled, QList<bool> {true});
    EXPECT_TRUE(window.isVisible()) << "the program goes on";
    window.transaction()->Rollback();
}

TEST_F(TelaPrincipalComBancoTest, SairRollsBackAndClosesTheWindow)
{
    abrir(destination.path());
    ASSERT_TRUE(window.transaction()->InTransaction());
    // Sair with an open transaction rolls it back and hides the window without asking anything.
    click(btnSair);
    EXPECT_FALSE(window.transaction()->InTransaction());
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(TelaPrincipalComBancoTest, OpenDatabaseAndSelectSourceFolderDriveAWholeRunWithoutTheDialog)
{
    window.selectSourceFolder(source.path());
    // openDatabase() connects without the chooser, so dialogFolders stays empty.
    window.openDatabase(destination.path());
    // Calls the click handler directly with the button as sender, skipping the mouse.
    window.btnConverterClick(btnConverter);
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown()[0].text.startsWith(kSuccess));
    EXPECT_TRUE(dialogFolders.isEmpty());
    EXPECT_EQ(destination.prescriptionCount(), 2);
}

TEST_F(TelaPrincipalTest, AbrirExplainsEngineFailuresInPortuguese)
{
    // Each scene gives a target for Abrir, an explanation in Portuguese and the engine's own text.
    const EngineFailureScenes scenes;
    for (const EngineFailureCase& scene : scenes.cases()) {
        SCOPED_TRACE(scene.name);
        abrir(scene.target);
        ASSERT_FALSE(shown().isEmpty());
        const Box box = shown().constLast();
        EXPECT_EQ(box.kind, MessageKind::Error);
        // The explanation must come first, then the "Mensagem do Firebird: " label, then the
        // engine's text after that label.
        const qsizetype explanation = box.text.indexOf(scene.explanation);
        EXPECT_GE(explanation, 0) << box.text.toStdString();
        const qsizetype label = box.text.indexOf(QStringLiteral("Mensagem do Firebird: "));
        EXPECT_GT(label, explanation);
        EXPECT_GT(box.text.indexOf(scene.engineText), label);
        EXPECT_FALSE(window.database()->Connected());
    }
}

// Icon and text of a real QMessageBox, read back while it is up.
struct RealBox {
    QMessageBox::Icon icon;
    QString text;
};

// The real boxes shown while action runs, each read back from the box (as plain text) and closed.
QList<RealBox> realBoxes(const std::function<void()>& action)
{
    WidgetMessageBoxes real;
    MessageBoxes* recording = installMessageBoxes(&real);
    QList<RealBox> texts;
    QTimer poll;
    // Polls every 5 ms, from inside the modal box's own event loop, for the active box.
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QString text = box->text();
            // Rich text is turned into plain text so the checks can look for plain substrings.
            if (box->textFormat() == Qt::RichText)
                text = QTextDocumentFragment::fromHtml(text).toPlainText();
            texts.append({box->icon(), text});
            // Pressing OK closes the box and lets action continue past it.
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start();
    action();
    installMessageBoxes(recording);
    return texts;
}

// Three runs on one open database: the first removes 20 and 30, the second finds them gone, the
// third brings orphans 50 and 60, which match no row.
TEST_F(TelaPrincipalComBancoTest, TheFinalBoxTellsWhatTheRunDidAndHowToUndoIt)
{
    // Another store's tables: its orphans (prescriptions 50 and 60) are in no row here.
    QTemporaryDir otherStore;
    DbfWriter clients(QDir(otherStore.path()).filePath(QStringLiteral("FTCLI01.DBF")),
        {{QStringLiteral("COD_CLI"), 'C', 10}});
    clients.addRow({QStringLiteral("1")});
    clients.finish();
    DbfWriter prescriptions(QDir(otherStore.path()).filePath(QStringLiteral("FTMOD01.DBF")),
        {{QStringLiteral("COD_GER"), 'N', 8}, {QStringLiteral("FT01CLI"), 'C', 10},
            {QStringLiteral("COD_VEN"), 'C', 6}, {QStringLiteral("FT01ULTBA"), 'D'},
            {QStringLiteral("FT01LEN"), 'C', 75}});
    prescriptions.addRow({"50", "5", "3", "20240105", "Miopia"});
    prescriptions.addRow({"60", "6", "3", "20240210", "Miopia"});
    prescriptions.finish();

    // The start of the undo command; the destination's path is checked separately, after the
    // restore argument.
    const QString undo
        = QStringLiteral("Para desfazer a correção, rode:\ncorrigir-receitas \\\n  --restaurar '");
    const QString noneRemoved
        = QStringLiteral("Nenhuma receita foi removida: o banco de destino não foi alterado.");
    const QString likelyCauses
        = QStringLiteral("registros órfãos não correspondem a nenhuma receita do destino. "
                         "Causas prováveis: loja já corrigida?");
    // A run that matched nothing is no correction: a warning, the warning first.
    const QString matchedNothing = QStringLiteral(
        "Nenhuma receita foi removida: nenhum dos 2 registros órfãos da origem corresponde a "
        "uma receita do banco de destino. O banco de destino não foi alterado.\n\nCausas "
        "prováveis: loja já corrigida?");
    const struct {
        const char* name;
        QString folder;
        QMessageBox::Icon icon;
        QString headline;
        QStringList present;
        QStringList absent;
    } runs[] = {
        {"removals", source.path(), QMessageBox::Information, kSuccess + QStringLiteral("\n\n"),
            {QStringLiteral("Registros órfãos encontrados na origem: 2\nReceitas removidas do destino: 2\n"
                            "Registros órfãos sem linha correspondente no destino: 0"),
                undo, QStringLiteral("' \\\n  --destino '%1'").arg(destination.path())},
            {noneRemoved, likelyCauses}},
        {"alreadyCorrected", source.path(), QMessageBox::Warning, matchedNothing,
            {QStringLiteral("Registros órfãos encontrados na origem: 2\n"
                            "Registros órfãos sem linha correspondente no destino: 2")},
            {undo, kSuccess, noneRemoved}},
        {"otherStore", otherStore.path(), QMessageBox::Warning, matchedNothing, {}, {undo, kSuccess}},
    };
    // One Abrir serves all three runs; only the source folder changes between them.
    abrir(destination.path());
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        window.selectSourceFolder(run.folder);
        // Exactly one real box per run.
        const QList<RealBox> seen = realBoxes([&] { click(btnConverter); });
        ASSERT_EQ(seen.size(), 1);
        const QString& text = seen[0].text;
        EXPECT_EQ(seen[0].icon, run.icon);
        EXPECT_TRUE(text.startsWith(run.headline)) << text.toStdString();
        for (const QString& part : run.present)
            EXPECT_TRUE(text.contains(part)) << text.toStdString();
        for (const QString& part : run.absent)
            EXPECT_FALSE(text.contains(part)) << text.toStdString();
    }
    // Only the first run removed anything, so two of the four rows remain.
    EXPECT_EQ(destination.prescriptionCount(), 2);
}

TEST_F(TelaPrincipalComBancoTest, ClosingTheWindowDuringARunAsksAndYesRollsBack)
{
    // The "no" pass runs first, so the window is still open for the "yes" pass.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        // Both passes share the recorder, so each starts with empty lists.
        boxes.shown.clear();
        boxes.questions.clear();
        boxes.answer = yes;
        int calls = 0;
        ScopedProcessMessagesHandler closing([&] {
            // The second call is the one at the first record, so the window is closed while the
            // run is in its loop.
            if (++calls == 2)
                window.close();
            MessagePump::instance().processMessages();
        });
        window.selectSourceFolder(source.path());
        abrir(destination.path());
        click(btnConverter);

        // Closing mid-run asks exactly once whether to stop.
        ASSERT_EQ(boxes.questions.size(), 1);
        EXPECT_TRUE(boxes.questions[0].startsWith(
            QStringLiteral("Uma correção está em andamento. Deseja interrompê-la?")));
        ASSERT_EQ(shown().size(), 1);
        if (yes) {
            // Yes rolls back the whole run: all four rows remain, reported as information.
            EXPECT_EQ(shown()[0], (Box {MessageKind::Information, kStopped})) << "stopping is no error";
            EXPECT_EQ(destination.prescriptionCount(), 4);
            EXPECT_FALSE(window.isVisible()) << "the window closes once the run has ended";
        } else {
            // No lets the run finish, removing 20 and 30.
            EXPECT_TRUE(shown()[0].text.startsWith(kSuccess));
            EXPECT_EQ(destination.prescriptionCount(), 2);
            EXPECT_TRUE(window.isVisible());
            // Back to four rows for the next case.
            destination.insertPrescription(20, "00000007", "00000003", QDate(2024, 2, 10), "Astigmatismo");
            destination.insertPrescription(30, "00000008", "00000012", QDate(2023, 3, 1), "Presbiopia");
        }
    }
}

TEST_F(TelaPrincipalComBancoTest, SairDuringARunStopsItOnYesAndTheWindowStaysForTheNextRun)
{
    boxes.answer = true;
    bool sairAfterYes = true;
    {
        // "Sair" pressed at the first record, from the pump the run calls per record.
        int calls = 0;
        // Scoped to this block, so the second run below gets no handler that clicks Sair.
        ScopedProcessMessagesHandler pressing([&] {
            if (++calls == 2) {
                click(btnSair);
                // Read right after the question is answered yes, while the run is still rolling
                // back.
                sairAfterYes = btnSair->isEnabled();
            }
            MessagePump::instance().processMessages();
        });
        window.selectSourceFolder(source.path());
        abrir(destination.path());
        click(btnConverter);
    }

    EXPECT_EQ(boxes.questions.size(), 1);
    // Sair stays disabled once the answer is yes, so no second question can come.
    EXPECT_FALSE(sairAfterYes) << "nothing more to stop while the run rolls back";
    EXPECT_EQ(shown(), (QList<Box> {{MessageKind::Information, kStopped}}));
    // The line from the first record, the one the run stopped at, stays in the label.
    EXPECT_EQ(lblInfo->text(), QStringLiteral("Corrigindo Receitas Oftalmológicas - Registro 1 de 2"))
        << "the record it stopped at stays in sight";
    EXPECT_EQ(destination.prescriptionCount(), 4);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.transaction()->InTransaction());
    for (QPushButton* button : {btnAbrir, btnConverter, btnSair})
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();

    click(btnConverter);
    ASSERT_EQ(shown().size(), 2);
    EXPECT_EQ(shown()[1].kind, MessageKind::Information);
    EXPECT_TRUE(shown()[1].text.startsWith(kSuccess));
    // The second run, with no handler, removes 20 and 30 and asks nothing.
    EXPECT_EQ(destination.prescriptionCount(), 2);
    EXPECT_EQ(boxes.questions.size(), 1);
}

}  // namespace

TEST_F(TelaPrincipalComBancoTest, TheErrorBoxComesOverTheLineAndGaugeOfTheRecordThatFailed)
{
    // Six orphans; the delete of the third fails. Frames so long that nothing after the first
    // record would be drawn by the pump alone.
    QTemporaryDir folder;
    // Only client 1 exists, so all six prescriptions, of client 9, are orphans.
    DbfWriter clients(
        QDir(folder.path()).filePath(QStringLiteral("FTCLI01.DBF")), {{QStringLiteral("COD_CLI"), 'C', 10}});
    clients.addRow({QStringLiteral("1")});
    clients.finish();
    DbfWriter prescriptions(QDir(folder.path()).filePath(QStringLiteral("FTMOD01.DBF")),
        {{QStringLiteral("COD_GER"), 'N', 8}, {QStringLiteral("FT01CLI"), 'C', 10},
            {QStringLiteral("COD_VEN"), 'C', 6}, {QStringLiteral("FT01ULTBA"), 'D'},
            {QStringLiteral("FT01LEN"), 'C', 75}});
    for (int i = 1; i <= 6; ++i)
        prescriptions.addRow({QString::number(100 + i), QStringLiteral("9"), QStringLiteral("1"),
            QStringLiteral("20240101"), QStringLiteral("T")});
    prescriptions.finish();
    // Each orphan has its row in the destination, numbered 101 to 106.
    for (int i = 1; i <= 6; ++i)
        destination.insertPrescription(100 + i, "00000009", "00000001", QDate(2024, 1, 1), "T");
    // The delete of 103, the third record, fails.
    destination.failDeletesOf(103);
    // With 60000 ms frames the pump draws only once, so anything on screen at the box was drawn by
    // the run itself.
    pump.pump().setFrameInterval(60'000);

    // What the screen holds (the window's backing store) where the label and the gauge are.
    auto onScreen = [this](const QWidget* part) {
        return window.screen()
            ->grabWindow(window.winId(), part->x(), part->y(), part->width(), part->height())
            .toImage();
    };
    // Takes its picture at the moment a box is shown, before anything after it can repaint.
    struct AtTheBox : RecordingMessageBoxes {
        std::function<void()> look;
        void show(MessageKind kind, const QString& text) override
        {
            RecordingMessageBoxes::show(kind, text);
            look();
        }
    } atTheBox;
    QImage labelAtBox, gaugeAtBox;
    QString gaugeTextAtBox;
    atTheBox.look = [&] {
        labelAtBox = onScreen(lblInfo);
        gaugeAtBox = onScreen(Barra);
        gaugeTextAtBox = Barra->text();
    };

    window.selectSourceFolder(folder.path());
    abrir(destination.path());
    click(btnConverter);

    ASSERT_EQ(atTheBox.shown.size(), 1);
    EXPECT_EQ(atTheBox.shown[0].kind, MessageKind::Error);
    EXPECT_EQ(lblInfo->text(), QStringLiteral("Corrigindo Receitas Oftalmológicas - Registro 3 de 6"));
    // Two of six records done: 2 × 100 / 6 is 33.3, shown as 33%.
    EXPECT_EQ(gaugeTextAtBox, QStringLiteral("33%")) << "two of six records done";
    // The same line and gauge painted afresh must look as the screen did under the box.
    lblInfo->setText(QStringLiteral("Corrigindo Receitas Oftalmológicas - Registro 3 de 6"));
    lblInfo->repaint();
    EXPECT_EQ(labelAtBox, onScreen(lblInfo)) << "the label showed another record under the box";
    // The value matching two of six done, painted afresh for the same comparison.
    Barra->setValue(33);
    Barra->repaint();
    EXPECT_EQ(gaugeAtBox, onScreen(Barra)) << "the gauge showed another value under the box";
}

// The window takes its run's options from the settings as the batch program does: a page of
// unmarked tables there that is none of the accepted values stops the run before it starts.
TEST_F(TelaPrincipalComBancoTest, CorrigirHonoursTheSettingsPageOfUnmarkedTables)
{
    // 437 is outside the accepted values, so the run stops before it starts.
    const QString key = QString::fromLatin1(kUnmarkedCodePageKey);
    QSettings settings(QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication));
    // sync() writes the value out, so a separate QSettings read by the run sees it.
    settings.setValue(key, QStringLiteral("437"));
    settings.sync();
    window.selectSourceFolder(source.path());
    abrir(destination.path());
    click(btnConverter);
    // Removed before the assertions, so a failing ASSERT below still leaves no setting for later
    // tests.
    settings.remove(key);

    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown().constFirst().kind, MessageKind::Error);
    // The error names the key and the rejected value.
    EXPECT_TRUE(shown().constFirst().text.contains(QStringLiteral("origem/pagina_codigo: 437")))
        << shown().constFirst().text.toStdString();
    EXPECT_TRUE(btnConverter->isEnabled());
    EXPECT_EQ(destination.prescriptionCount(), 4);
}

// ... and so does a retention that is no whole number of days from 0 to 36500.
TEST_F(TelaPrincipalComBancoTest, CorrigirStopsAtAnInvalidRetention)
{
    const QString key = QStringLiteral("restauracao/dias");
    QSettings settings(QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication));
    // "1e2" is not written as a whole number of days, so it is rejected even though it would read
    // as 100.
    settings.setValue(key, QStringLiteral("1e2"));
    settings.sync();
    window.selectSourceFolder(source.path());
    abrir(destination.path());
    click(btnConverter);
    // Removed before the assertions, so an early ASSERT failure cannot leave it for later tests.
    settings.remove(key);

    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown().constFirst().kind, MessageKind::Error);
    // The error quotes the value and names the settings file, so the operator knows where to fix
    // it.
    EXPECT_TRUE(shown().constFirst().text.contains(QStringLiteral("restauracao/dias: \"1e2\""))
        && shown().constFirst().text.contains(settings.fileName()))
        << shown().constFirst().text.toStdString();
    EXPECT_TRUE(btnConverter->isEnabled());
    EXPECT_EQ(destination.prescriptionCount(), 4);
}
