#pragma once

#include "DirectoryOutline.h"
#include "RunIndicators.h"
#include "platform/db/IBDatabase.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// The main window. It wires its controls to the correction run and owns the destination
// connection that it lends to each run. Its components carry their names as object names
// (findChild<QPushButton*>("btnConverter")).
class TFPrincipal : public QWidget {
public:
    // The open dialog of "Abrir": given the folder to start in, the chosen file's full path, or
    // nothing when the operator cancels.
    using DatabaseFileChooser = std::function<std::optional<QString>(const QString& initialFolder)>;

    explicit TFPrincipal(QWidget* parent = nullptr);
    ~TFPrincipal() override;

    // The destination connection and its transaction, as the window holds them.
    TIBDatabase* database() const { return ibdVarnebo.get(); }
    TIBTransaction* transaction() const { return ibtTransacaoVarnebo; }

    // Asks for the destination file as "Abrir" does; Qt's file dialog unless replaced (tests).
    std::optional<QString> chooseDatabaseFile(const QString& initialFolder)
    {
        return chooseDatabaseFile_(initialFolder);
    }
    void setDatabaseFileChooser(DatabaseFileChooser chooser) { chooseDatabaseFile_ = std::move(chooser); }

    // Records per execution for the runs (CorrectionOptions), as main reads the comparison
    // knob; 0, the default, lets the run choose.
    void setRecordsPerExecution(int records) { recordsPerExecution_ = records; }

    // Event handlers. Errors leave them; the connections made in the constructor report them.
    void btnAbrirVarneboClick(QObject* Sender);
    void btnConverterClick(QObject* Sender);
    void btnSairClick(QObject* Sender);

    void DesabilitaBotoes();
    void HabilitaBotoes();

    // What "Abrir" does once a file is chosen: shows it, connects to it and, when the connection
    // holds, starts the transaction. Expects the connection closed, as the first steps of "Abrir"
    // leave it. Throws the connection's error. For driving the window without its dialog
    // (benchmarks).
    void openDatabase(const QString& path);
    // Selects the source folder in the tree, as the operator would.
    void selectSourceFolder(const QString& path);

protected:
    // Closing the window during a run asks first; Yes stops the run, which rolls back, and the
    // window closes when the run has ended. "Sair" during a run asks the same and stops the run
    // without closing the window.
    void closeEvent(QCloseEvent* event) override;

private:
    // Asks whether to stop the run under way and, on Yes, asks it to stop. True when it is
    // stopping (also when it was asked before).
    bool askToStopRun();

    bool VerificaCaminhoBDVazio();
    bool VerificaConexaoBD();

    std::optional<QString> showOpenDialog(const QString& initialFolder);
    void runCorrection();

    // Components, in declaration order; all owned by the window.
    std::unique_ptr<TIBDatabase> ibdVarnebo;
    TIBTransaction* ibtTransacaoVarnebo;
    QFrame* pnlCabecalho;
    QLabel* imgLogo;
    QLabel* imgComp;
    QLabel* Label2;
    TInfoLabel* lblInfo;
    TDirectoryOutline* dcoCaminhoBDOrigem;
    QLabel* Label3;
    QLabel* Label1;
    QLineEdit* edtCaminhoBDDestino;
    QPushButton* btnAbrir;
    TProgressGauge* Barra;
    QPushButton* btnConverter;
    QPushButton* btnSair;

    DatabaseFileChooser chooseDatabaseFile_;

    int recordsPerExecution_ = 0;
    bool running_ = false;
    bool closeAfterRun_ = false;
};

// Where "Abrir" starts: the folder of the database opened last (kept in the settings), else the
// user's home.
QString lastDatabaseFolder();
void rememberDatabaseFolder(const QString& databasePath);

// The window object, created at start-up.
extern TFPrincipal* FPrincipal;
// The source folder of the latest "Corrigir" click.
extern QString CaminhoOrigem;

// The texts of the window's warnings.
inline const QString kAvisoCaminhoVazio = QStringLiteral("O caminho do banco de dados está vazio!");
inline const QString kPerguntaInterromper = QStringLiteral(
    "Uma correção está em andamento. Deseja interrompê-la? Tudo o que ela fez será desfeito e o banco de "
    "destino ficará como estava.");
inline const QString kFiltroBanco = QStringLiteral("Banco de dados Firebird (*.FB *.fb)");
inline const QString kAvisoSemConexao = QStringLiteral(
    "Não foi possível se conectar ao Banco de Dados! Verifique sua conexão ou se o arquivo selecionado é "
    "válido! ");
