#pragma once

#include "platform/db/IBDatabase.h"
#include "platform/ui/Progress.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QHash>
#include <QIcon>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QFileIconProvider;
class QFileSystemModel;

// The run's progress gauge on the screen: a bar that shows its percentage as text. The bar's
// own range stays 0 to 100 whatever MaxValue is, so a MaxValue of 0 shows 0 % instead of
// Qt's busy indicator.
class TProgressGauge : public QProgressBar, public TGauge {
public:
    explicit TProgressGauge(QWidget* parent);

protected:
    void changed() override;

private:
    void draw();
    bool held_ = false;
};

// The run's information line on the screen: a label sized to its text.
class TInfoLabel : public QLabel, public TLabel {
public:
    explicit TInfoLabel(QWidget* parent);

protected:
    void changed() override;

private:
    void draw();
    bool held_ = false;
};

// The rows of the folder tree: 13 pixels high, and the leaf picture for folders without
// subfolders. Whether a folder has subfolders is read from the disk, because the model knows it
// only for folders it has listed; the answers are kept until the model sees the disk change.
class TFolderItemDelegate : public QStyledItemDelegate {
public:
    static constexpr int kItemHeight = 13;

    TFolderItemDelegate(QFileSystemModel* model, QObject* parent);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    bool isLeaf(const QString& path) const;

    QFileSystemModel* model_;
    QIcon leaf_;
    mutable QHash<QString, bool> leaves_;
};

// The folder tree: the folders of the file system, opened at the working directory, leaf
// folders with a picture of their own. Directory() is the full path of the selected folder.
class TDirectoryOutline : public QTreeView {
public:
    explicit TDirectoryOutline(QWidget* parent);
    ~TDirectoryOutline() override;

    QString Directory() const { return directory_; }
    // Selects the folder at path, opening the tree down to it.
    void SetDirectory(const QString& path);

protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<QFileIconProvider> icons_;
    QFileSystemModel* model_;
    QString directory_;
    // Keeps the selected folder in sight while the model lists its ancestors in the
    // background, until the operator takes over.
    bool following_ = false;
};

// The main window. It wires its controls to the correction run and owns the destination
// connection that it lends to each run.
class TFPrincipal : public QWidget {
public:
    explicit TFPrincipal(QWidget* parent = nullptr);
    ~TFPrincipal() override;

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

    // The open dialog of "Abrir": given the folder to start in, the chosen file's full path, or
    // nothing when the operator cancels. Tests put their own choice here.
    std::function<std::optional<QString>(const QString& initialFolder)> chooseDatabaseFile;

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

private:
    bool VerificaCaminhoBDVazio();
    bool VerificaConexaoBD();

    std::optional<QString> showOpenDialog(const QString& initialFolder);
};

// The window object, created at start-up.
extern TFPrincipal* FPrincipal;
// The source folder of the latest "Corrigir" click.
extern QString CaminhoOrigem;

// The texts of the window's warnings.
inline const QString kAvisoCaminhoVazio = QStringLiteral("O caminho do banco de dados está vazio!");
inline const QString kAvisoSemConexao = QStringLiteral(
    "Não foi possível se conectar ao Banco de Dados! Verifique sua conexão ou se o arquivo selecionado é "
    "válido! ");
