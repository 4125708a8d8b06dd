/*
 * Builds the main window at fixed pixel positions, opens the destination database chosen in a file
 * dialog, and runs a correction from the folder selected in the tree into it. The database and its
 * default transaction live with the window: Abrir rolls back and closes the database before
 * opening anew, and a successful open starts the transaction the run uses. While a run is going,
 * Sair and closing the window ask to stop the run instead of closing; a close that is asked for
 * then happens when the run ends.
 */
#include "TelaPrincipal.h"

#include "ErrorReport.h"
#include "QtTranslations.h"
#include "RunReport.h"
#include "VisualStyle.h"

#include "correction/ClassesConversaoController.h"
#include "correction/RunSetup.h"
#include "platform/Credentials.h"
#include "platform/SettingsKeys.h"
#include "platform/Signals.h"
#include "platform/ui/MessageBoxes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScreen>
#include <QSettings>

TFPrincipal* FPrincipal = nullptr;
// Set from the tree's selection at the start of each run.
QString CaminhoOrigem;

namespace {

// Tahoma where the machine has it; otherwise the closest narrow sans-serif it has, so that the
// captions keep to the widths the layout gives them.
QFont windowFont(int pixelSize, bool bold = false)
{
    // The families are tried in order; the style hint picks a sans-serif when none of them is
    // installed.
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
        QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Liberation Sans"),
        QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// A caption at a fixed place. It grows to the right when the font in use needs more room than
// the layout gives, as a caption that sizes itself to its text would.
QLabel* caption(QWidget* parent, const char* name, const QString& text, QRect geometry, const QFont& font)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    // The width never shrinks below the given one. For example, a 210-pixel caption whose text
    // needs 230 pixels becomes 230 wide and keeps its left edge.
    geometry.setWidth(qMax(geometry.width(), label->sizeHint().width()));
    label->setGeometry(geometry);
    return label;
}

// A picture box that shows a PNG at its top left corner, scaled down proportionally when it is
// larger than the box, never enlarged.
QLabel* picture(QWidget* parent, const char* name, const QString& resource, const QRect& geometry)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPixmap pixmap(resource);
    // For example, a 274 by 128 picture in a 137 by 64 box becomes 137 by 64, and a 200 by 64
    // picture becomes 137 by 43. A missing resource gives an empty pixmap, which is never scaled.
    if (pixmap.width() > geometry.width() || pixmap.height() > geometry.height())
        pixmap = pixmap.scaled(geometry.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    label->setPixmap(pixmap);
    return label;
}

QPushButton* button(
    QWidget* parent, const char* name, const QString& text, const QString& pictureName, const QRect& geometry)
{
    auto* result = new QPushButton(text, parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(geometry);
    QIcon icon;
    // Two pictures come from the resources: the normal one and one for the disabled state. For
    // example, "abrir" gives abrir.png and abrir-desabilitado.png.
    icon.addFile(QStringLiteral(":/pictures/%1.png").arg(pictureName), QSize(), QIcon::Normal);
    icon.addFile(QStringLiteral(":/pictures/%1-desabilitado.png").arg(pictureName), QSize(), QIcon::Disabled);
    result->setIcon(icon);
    result->setIconSize(QSize(16, 16));
    return result;
}

}  // namespace

TFPrincipal::TFPrincipal(QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    initWindowResources();
    setObjectName(QStringLiteral("FPrincipal"));
    setWindowTitle(QStringLiteral("Ferramenta de Correção de Receitas Oftalmológicas"));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/icone.png")));
    setFont(windowFont(11));
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_StyledBackground);
    resize(624, 333);
    // Centred on the primary screen's free area; with no screen, the window stays where the system
    // puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The transaction pointer is taken once from the database here; Abrir, Sair, openDatabase and
    // each run then use it.
    ibdVarnebo = std::make_unique<TIBDatabase>();
    ibtTransacaoVarnebo = ibdVarnebo->DefaultTransaction();

    pnlCabecalho = new QFrame(this);
    pnlCabecalho->setObjectName(QStringLiteral("pnlCabecalho"));
    pnlCabecalho->setGeometry(0, 0, 633, 73);
    QPalette white = pnlCabecalho->palette();
    white.setColor(QPalette::Window, Qt::white);
    pnlCabecalho->setPalette(white);
    pnlCabecalho->setAutoFillBackground(true);

    imgLogo = picture(pnlCabecalho, "imgLogo", QStringLiteral(":/pictures/logo.png"), QRect(1, 10, 137, 64));
    imgComp = picture(pnlCabecalho, "imgComp", QStringLiteral(":/pictures/comp.png"), QRect(503, 1, 132, 71));
    Label2 = caption(pnlCabecalho, "Label2", QStringLiteral("Ferramenta de Correção de Receitas"),
        QRect(150, 25, 272, 18), windowFont(15, true));
    QPalette maroon = Label2->palette();
    maroon.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
    Label2->setPalette(maroon);

    lblInfo = new TInfoLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setFont(windowFont(11, true));
    lblInfo->move(9, 262);
    lblInfo->adjustSize();

    dcoCaminhoBDOrigem = new TDirectoryOutline(this);
    dcoCaminhoBDOrigem->setObjectName(QStringLiteral("dcoCaminhoBDOrigem"));
    dcoCaminhoBDOrigem->setGeometry(3, 92, 610, 113);

    Label3 = caption(this, "Label3", QStringLiteral("Selecione a Pasta do Banco de Dados de Origem: "),
        QRect(3, 75, 275, 13), windowFont(11, true));
    Label1 = caption(this, "Label1", QStringLiteral("Caminho do Banco de Dados Varnebo: "),
        QRect(5, 220, 210, 13), windowFont(11, true));

    edtCaminhoBDDestino = new QLineEdit(this);
    edtCaminhoBDDestino->setObjectName(QStringLiteral("edtCaminhoBDDestino"));
    edtCaminhoBDDestino->setGeometry(5, 238, 516, 21);
    edtCaminhoBDDestino->setEnabled(false);

    btnAbrir
        = button(this, "btnAbrir", QStringLiteral("Abrir"), QStringLiteral("abrir"), QRect(536, 235, 83, 25));

    Barra = new TProgressGauge(this);
    Barra->setObjectName(QStringLiteral("Barra"));
    Barra->setGeometry(7, 281, 611, 15);

    btnConverter = button(this, "btnConverter", QStringLiteral("Corrigir"), QStringLiteral("corrigir"),
        QRect(447, 302, 85, 25));
    btnSair
        = button(this, "btnSair", QStringLiteral("Sair"), QStringLiteral("sair"), QRect(535, 302, 83, 25));

    setTabOrder(pnlCabecalho, dcoCaminhoBDOrigem);
    setTabOrder(dcoCaminhoBDOrigem, edtCaminhoBDDestino);
    setTabOrder(edtCaminhoBDDestino, btnAbrir);
    setTabOrder(btnAbrir, btnConverter);
    setTabOrder(btnConverter, btnSair);

    // By default the database file is chosen in showOpenDialog; the member can hold another
    // chooser.
    chooseDatabaseFile_ = [this](const QString& initialFolder) { return showOpenDialog(initialFolder); };

    connect(btnAbrir, &QPushButton::clicked, this,
        [this] { guarded([this] { btnAbrirVarneboClick(btnAbrir); }); });
    connect(btnConverter, &QPushButton::clicked, this,
        [this] { guarded([this] { btnConverterClick(btnConverter); }); });
    connect(btnSair, &QPushButton::clicked, this, [this] { guarded([this] { btnSairClick(btnSair); }); });
}

TFPrincipal::~TFPrincipal() = default;

std::optional<QString> TFPrincipal::showOpenDialog(const QString& initialFolder)
{
    QFileDialog dlgCaminhoVarnebo(this);
    dlgCaminhoVarnebo.setDirectory(initialFolder);
    // Qt's own dialog matches name filters without regard to case, so "*.FB" also lists the
    // ".fb" files of file systems that tell case apart; a platform dialog might not.
    dlgCaminhoVarnebo.setOption(QFileDialog::DontUseNativeDialog);
    useDefaultLocaleInFileList(dlgCaminhoVarnebo);
    dlgCaminhoVarnebo.setNameFilter(kFiltroBanco);
    dlgCaminhoVarnebo.setFileMode(QFileDialog::ExistingFile);
    dlgCaminhoVarnebo.setAcceptMode(QFileDialog::AcceptOpen);
    // Cancel, or an accepted dialog with no file, gives nothing.
    if (dlgCaminhoVarnebo.exec() != QDialog::Accepted || dlgCaminhoVarnebo.selectedFiles().isEmpty())
        return std::nullopt;
    return dlgCaminhoVarnebo.selectedFiles().constFirst();
}

void TFPrincipal::btnAbrirVarneboClick(QObject* Sender)
{
    // Rolls back and closes before the dialog, so a cancelled choice leaves no database open;
    // Corrigir then stops at its connection check while the old path still shows.
    if (ibtTransacaoVarnebo->InTransaction())
        ibtTransacaoVarnebo->Rollback();
    ibdVarnebo->Close();
    if (const std::optional<QString> chosen = chooseDatabaseFile(lastDatabaseFolder())) {
        // The folder is remembered before the open, so it is kept even if opening throws.
        rememberDatabaseFolder(*chosen);
        openDatabase(*chosen);
    }
}

QString lastDatabaseFolder()
{
    const QSettings settings(
        QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication));
    const QString folder = settings.value(QLatin1String(kLastDatabaseFolderKey)).toString();
    // A folder never saved, or since removed, falls back to the home folder.
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

void rememberDatabaseFolder(const QString& databasePath)
{
    QSettings settings(QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication));
    // Stores the folder of the chosen file, not the file itself; for example, /dados/BANCO.FB
    // stores /dados.
    settings.setValue(QLatin1String(kLastDatabaseFolderKey), QFileInfo(databasePath).absolutePath());
}

void TFPrincipal::openDatabase(const QString& path)
{
    // The path is shown before the open, so after a failure the field still tells which file was
    // tried.
    edtCaminhoBDDestino->setText(path);
    openDestination(*ibdVarnebo, path);
    // A transaction starts only when the connection was made.
    if (ibdVarnebo->TestConnected())
        ibtTransacaoVarnebo->StartTransaction();
}

void TFPrincipal::selectSourceFolder(const QString& path) { dcoCaminhoBDOrigem->SetDirectory(path); }

void TFPrincipal::btnConverterClick(QObject* Sender)
{
    // Each check returns true after it has shown a warning, and the run then does not start.
    if (VerificaCaminhoBDVazio())
        return;
    if (VerificaConexaoBD())
        return;
    DesabilitaBotoes();
    // "Sair" stays, as the way to stop the run.
    btnSair->setEnabled(true);
    btnSair->setToolTip(QStringLiteral("Interromper a correção"));
    running_ = true;
    // Restores the idle state. It runs on both the normal and the exceptional path, so the buttons
    // never stay disabled after a run.
    auto ended = [this] {
        running_ = false;
        btnSair->setToolTip(QString());
        HabilitaBotoes();
    };
    try {
        runCorrection();
    } catch (...) {
        // The buttons come back before the error is reported.
        ended();
        throw;
    }
    ended();
    // A close asked for during the run was put off by closeEvent and happens now.
    if (closeAfterRun_)
        close();
}

void TFPrincipal::runCorrection()
{
    CaminhoOrigem = dcoCaminhoBDOrigem->Directory();
    // The same settings as the batch program's: the restore file, the page of unmarked tables.
    CorrectionOptions options = correctionOptionsFromSettings();
    // The records per execution come from the window's member, not from the saved settings.
    options.recordsPerExecution = recordsPerExecution_;
    CorrectionStatistics statistics;
    // For this run, report replaces the message boxes in use and puts them back when runCorrection
    // returns or throws. It reads statistics, which the controller fills, and statistics is
    // declared first so that it outlives report.
    const RunReportBoxes report(statistics, ibdVarnebo->DatabaseName);
    // A stop requested during an earlier run must not cancel this one.
    resetCancellationRequest();
    TClassesConversaoController ClasseConversaoController(options, &statistics);
    ClasseConversaoController.FEfetuaConversao(
        CaminhoOrigem, ibdVarnebo.get(), ibtTransacaoVarnebo, Barra, lblInfo);
}

void TFPrincipal::closeEvent(QCloseEvent* event)
{
    if (!running_) {
        QWidget::closeEvent(event);
        return;
    }
    // During a run the close is refused. Once the operator agrees to stop, closeAfterRun_ makes
    // btnConverterClick close the window after the run, and later closes ask nothing more.
    event->ignore();
    if (!closeAfterRun_ && askToStopRun())
        closeAfterRun_ = true;
}

bool TFPrincipal::askToStopRun()
{
    // A request made while stopping is already under way answers yes without asking again.
    if (cancellationRequested())
        return true;
    if (!messageBoxes().confirm(kPerguntaInterromper))
        return false;
    requestCancellation();
    // Until the run has rolled back there is nothing more to stop.
    btnSair->setEnabled(false);
    return true;
}

void TFPrincipal::btnSairClick(QObject* Sender)
{
    if (running_) {
        // During a run, Sair only asks to stop the run; the window stays open.
        askToStopRun();
        return;
    }
    // Pending changes are rolled back; closeEvent then lets the close through, since no run is
    // going.
    if (ibtTransacaoVarnebo->InTransaction())
        ibtTransacaoVarnebo->Rollback();
    close();
}

void TFPrincipal::DesabilitaBotoes()
{
    btnAbrir->setEnabled(false);
    btnConverter->setEnabled(false);
    btnSair->setEnabled(false);
}

void TFPrincipal::HabilitaBotoes()
{
    btnAbrir->setEnabled(true);
    btnConverter->setEnabled(true);
    btnSair->setEnabled(true);
}

// Returns true, after a warning, when the destination path field is empty.
bool TFPrincipal::VerificaCaminhoBDVazio()
{
    if (!edtCaminhoBDDestino->text().isEmpty())
        return false;
    showWarning(kAvisoCaminhoVazio);
    return true;
}

// Returns true, after a warning, when the destination database is not connected.
bool TFPrincipal::VerificaConexaoBD()
{
    if (ibdVarnebo->TestConnected())
        return false;
    showWarning(kAvisoSemConexao);
    return true;
}
