// corrigir-receitas: the correction run without the window, for scripts that correct many
// stores. Exit status 0 on success, 1 when the run or the connection fails, 2 on bad arguments.

#include "correction/ClassesConversaoController.h"
#include "correction/RestoreFile.h"
#include "correction/RestoreReplay.h"
#include "platform/Credentials.h"
#include "platform/Error.h"
#include "platform/Signals.h"
#include "platform/dbf/CodePage.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/Progress.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// The counter line and the gauge on the terminal: one redrawn bar on a terminal, a plain line
// per percent otherwise. Redraws at most every 50 ms, so a fast run is not slowed by output.
class TerminalProgress : public TGauge, public TLabel {
public:
    explicit TerminalProgress(bool terminal) : terminal_(terminal) { timer_.start(); }

    void finish()
    {
        if (terminal_ && drawn_) {
            out() << "\r\033[K";
            out().flush();
        }
    }

    // Draws the newest line whatever the throttle held back: at a failure the last line shown
    // is the record the run stopped at.
    void showNow() { draw(true); }

protected:
    void changed() override
    {
        const bool last = MaxValue() > 0 && Progress() == MaxValue();
        if (!last && timer_.elapsed() < 50)
            return;
        draw(false);
    }

private:
    void draw(bool always)
    {
        timer_.restart();
        if (Caption().isEmpty())
            return;
        const int percent = PercentDone();
        if (terminal_) {
            const int width = 30;
            const int filled = percent * width / 100;
            out() << "\r\033[K[" << QString(filled, u'#') << QString(width - filled, u' ') << "] " << percent
                  << "%  " << Caption();
            out().flush();
            drawn_ = true;
        } else if (percent != lastPercent_ || (always && Caption() != lastLine_)) {
            lastPercent_ = percent;
            lastLine_ = Caption();
            out() << Caption() << " (" << percent << "%)\n";
            out().flush();
        }
    }

    bool terminal_;
    bool drawn_ = false;
    int lastPercent_ = -1;
    QString lastLine_;
    QElapsedTimer timer_;
};

// Final messages on the output: information on standard output, preceded by the count of
// deleted rows; warnings and errors on standard error.
class BatchMessages : public MessageBoxes {
public:
    BatchMessages(TerminalProgress& progress, const CorrectionStatistics& statistics)
        : progress_(progress), statistics_(statistics)
    {
    }
    void show(MessageKind kind, const QString& text) override
    {
        progress_.finish();
        QString line = text;
        line.replace(u'\r', u'\n');
        for (const QString& page : statistics_.sourceCodePages)
            out() << "Página de código de " << page << "\n";
        out().flush();
        if (kind == MessageKind::Information) {
            out() << "Registros órfãos encontrados na origem: " << statistics_.orphanRecords << "\n"
                  << "Registros ignorados (texto fora do Windows-1252): " << statistics_.skippedRecords
                  << "\n"
                  << "Linhas de CAB_RECEITAOFTALMOLOGICA removidas: " << statistics_.deletedRows << "\n"
                  << "Registros órfãos sem linha correspondente no destino: " << statistics_.unmatchedOrphans
                  << "\n"
                  << line << "\n";
            out().flush();
            if (statistics_.unmatchedOrphans > 0) {
                err()
                    << "Atenção: " << statistics_.unmatchedOrphans << " de " << statistics_.orphanRecords
                    << " registros órfãos não correspondem a nenhuma linha do destino; confira se a pasta de "
                       "origem e o banco de destino são da mesma loja e a página de código das tabelas.\n";
                err().flush();
            }
        } else {
            err() << (kind == MessageKind::Warning ? "Aviso" : "Erro") << ": " << line << "\n";
            err().flush();
        }
    }

private:
    TerminalProgress& progress_;
    const CorrectionStatistics& statistics_;
};

QString readPasswordWithoutEcho()
{
    termios saved {};
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QTextStream in(stdin);
    const QString password = in.readLine();
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        err() << "\n";
    }
    return password;
}

int storePasswordCommand(const Credentials& credentials)
{
    err() << "Senha do usuário " << credentials.user << " no banco de destino: ";
    err().flush();
    const QString password = readPasswordWithoutEcho();
    if (!storePassword(credentials.user, password)) {
        err() << "Não foi possível gravar a senha no cofre de credenciais do sistema.\n";
        return 1;
    }
    out() << "Senha gravada no cofre de credenciais do sistema.\n";
    return 0;
}

// --- Restore file ---------------------------------------------------------------------------

QCommandLineOption restoreOption()
{
    return QCommandLineOption(QStringLiteral("restaurar"),
        QStringLiteral("Devolve ao banco de destino as linhas guardadas num arquivo de restauração "
                       "(todas, numa transação; nada, se alguma já estiver lá)."),
        QStringLiteral("ARQUIVO"));
}

QCommandLineOption noRestoreFileOption()
{
    return QCommandLineOption(QStringLiteral("sem-restauracao"),
        QStringLiteral("Não grava o arquivo de restauração das linhas removidas."));
}

// After a committed run: where its deleted rows are kept.
void printRestoreFile(const CorrectionOptions& options, const CorrectionStatistics& statistics)
{
    if (options.simulate || options.restoreFolder.isEmpty())
        return;
    if (statistics.restoreFile.isEmpty())
        out() << "Arquivo de restauração: nenhum (nenhuma linha removida).\n";
    else
        out() << "Arquivo de restauração: " << statistics.restoreFile << "\n";
    out().flush();
}

// corrigir-receitas --restaurar ARQUIVO --destino BANCO.FB
int restoreCommand(const QString& file, const QString& destination, const Credentials& credentials)
{
    TIBDatabase database;
    database.DatabaseName = destination;
    database.UserName = credentials.user;
    database.Password = credentials.password;
    try {
        database.Open();
        const qint64 rows = replayRestoreFile(QFileInfo(file).absoluteFilePath(), database);
        database.Close();
        out() << "Linhas devolvidas a CAB_RECEITAOFTALMOLOGICA: " << rows << "\n";
        return 0;
    } catch (const std::exception& error) {
        err() << "Erro: " << errorMessage(error) << "\n";
        return 1;
    }
}

// ---------------------------------------------------------------------------------------------

// "850", "1252" or "auto" (from the option, or the settings key origem/pagina_codigo): the code
// page of source tables without a mark. Sets ok to false for any other value.
QByteArray unmarkedCodePageFrom(const QString& value, bool& ok)
{
    ok = true;
    const QString v = value.trimmed().toLower();
    if (v.isEmpty() || v == QLatin1String("auto"))
        return {};
    if (v == QLatin1String("850"))
        return kUnmarkedTableCodePage;
    if (v == QLatin1String("1252"))
        return kWindowsCodePage;
    ok = false;
    return {};
}

int usageError(const QString& message)
{
    err() << message << "\n"
          << "Use --help para ver as opções.\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corrigir-receitas"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RECEITAS_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Remove do banco de destino (.FB) os cabeçalhos das receitas oftalmológicas cujo cliente não existe "
        "mais\n"
        "nas tabelas dBase de origem (FTMOD01 sem FTCLI01), tudo numa única transação.\n\n"
        "Credenciais: usuário das configurações do programa (padrão SYSDBA) ou da variável ISC_USER;\n"
        "senha da variável ISC_PASSWORD ou do cofre de credenciais do sistema (--gravar-senha)."));
    const QCommandLineOption helpOption(
        {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Mostra esta ajuda."));
    const QCommandLineOption versionOption(
        {QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Mostra a versão do programa."));
    const QCommandLineOption origem(QStringLiteral("origem"),
        QStringLiteral("Pasta das tabelas dBase de origem."), QStringLiteral("PASTA"));
    const QCommandLineOption destino(QStringLiteral("destino"),
        QStringLiteral("Arquivo do banco de destino (.FB), "
                       "ou servidor:caminho."),
        QStringLiteral("ARQUIVO.FB"));
    const QCommandLineOption simular(QStringLiteral("simular"),
        QStringLiteral("Faz tudo e informa quantas linhas seriam removidas, mas desfaz "
                       "a transação no fim (nada é gravado)."));
    const QCommandLineOption gravarSenha(QStringLiteral("gravar-senha"),
        QStringLiteral("Pede a senha do usuário (sem eco) e a grava no cofre de "
                       "credenciais do sistema."));
    const QCommandLineOption paginaCodigo(QStringLiteral("pagina-codigo"),
        QStringLiteral(
            "Página de código das tabelas de origem sem marca: 850, 1252 ou auto (padrão: a que der "
            "mais letras do português; a configuração origem/pagina_codigo muda o padrão)."),
        QStringLiteral("PAGINA"));
    parser.addOption(helpOption);
    parser.addOption(versionOption);
    parser.addOption(origem);
    parser.addOption(destino);
    parser.addOption(simular);
    parser.addOption(paginaCodigo);
    parser.addOption(gravarSenha);
    const QCommandLineOption restaurar = restoreOption();
    const QCommandLineOption semRestauracao = noRestoreFileOption();
    parser.addOption(restaurar);
    parser.addOption(semRestauracao);
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(helpOption)) {
        out() << parser.helpText()
                     .replace(QStringLiteral("Usage:"), QStringLiteral("Uso:"))
                     .replace(QStringLiteral("Options:"), QStringLiteral("Opções:"));
        return 0;
    }
    if (parser.isSet(versionOption)) {
        out() << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion() << '\n';
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("Argumento inesperado: ") + parser.positionalArguments().first());

    const Credentials credentials = loadCredentials();
    if (parser.isSet(gravarSenha))
        return storePasswordCommand(credentials);
    if (parser.isSet(restaurar)) {
        if (!parser.isSet(destino))
            return usageError(QStringLiteral("Informe --restaurar ARQUIVO e --destino ARQUIVO.FB."));
        return restoreCommand(parser.value(restaurar), parser.value(destino), credentials);
    }
    if (!parser.isSet(origem) || !parser.isSet(destino))
        return usageError(QStringLiteral("Informe --origem PASTA e --destino ARQUIVO.FB."));
    const QString sourceFolder = QFileInfo(parser.value(origem)).absoluteFilePath();

    TerminalProgress progress(isatty(STDOUT_FILENO));
    setShowProgressNowHandler([&progress] { progress.showNow(); });
    CorrectionOptions options;
    applyComparisonKnobs(options, qgetenv("RECEITAS_DELETE_BATCH"), qgetenv("RECEITAS_STATEMENT_REUSE"));
    options.simulate = parser.isSet(simular);
    if (!parser.isSet(semRestauracao))
        options.restoreFolder = restoreFolder();
    {
        const QSettings settings(
            QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication));
        const QString page = parser.isSet(paginaCodigo)
            ? parser.value(paginaCodigo)
            : settings.value(QStringLiteral("origem/pagina_codigo")).toString();
        bool ok = false;
        options.unmarkedCodePage = unmarkedCodePageFrom(page, ok);
        if (!ok)
            return usageError(
                QStringLiteral("Página de código inválida: %1 (use 850, 1252 ou auto).").arg(page));
    }
    CorrectionStatistics statistics;
    BatchMessages messages(progress, statistics);
    installMessageBoxes(&messages);

    TIBDatabase database;
    database.DatabaseName = parser.value(destino);
    database.UserName = credentials.user;
    database.Password = credentials.password;
    // Before the attach as well: an interruption then still ends with status 1, not by the signal.
    installCancellationHandlers();
    try {
        database.Open();
        // The client library sets handlers of its own while it attaches.
        installCancellationHandlers();
        throwIfCancellationRequested();
        database.DefaultTransaction()->StartTransaction();
        TClassesConversaoController controller(options, &statistics);
        const bool ok = controller.FEfetuaConversao(
            sourceFolder, &database, database.DefaultTransaction(), &progress, &progress);
        database.Close();
        if (ok)
            printRestoreFile(options, statistics);
        return ok ? 0 : 1;
    } catch (const std::exception& error) {
        progress.finish();
        err() << "Erro: " << errorMessage(error) << "\n";
        // Never let the connection's close commit what a broken run left behind.
        if (database.DefaultTransaction()->InTransaction())
            try {
                database.DefaultTransaction()->Rollback();
            } catch (const std::exception&) {
            }
        return 1;
    }
}
