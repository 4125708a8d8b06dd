// Ctrl+C and SIGTERM: the source read and the record loop stop at the next record, the run
// rolls back and the batch program exits with status 1.

#include "platform/Error.h"
#include "platform/Signals.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "platform/dbf/TQuery.h"
#include "support/DestinationDatabase.h"
#include "tools/demo/DemoStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <gtest/gtest.h>

namespace {

}  // namespace

TEST(Interruption, TheSourceReadStopsWhenASignalHasArrived)
{
    QTemporaryDir dir;
    writeDemoStore(
        dir.filePath(QStringLiteral("origem")), dir.filePath(QStringLiteral("D.FB")), {.prescriptions = 50});
    struct sigaction previous { };
    sigaction(SIGINT, nullptr, &previous);
    installCancellationHandlers();
    std::raise(SIGINT);
    EXPECT_TRUE(cancellationRequested());

    TQuery query;
    query.DatabaseName = dir.filePath(QStringLiteral("origem"));
    query.SQL = {QStringLiteral("select * from FTCLI01")};
    QString message;
    try {
        query.Open();
    } catch (const Exception& error) {
        message = error.message();
    }
    resetCancellationRequest();
    sigaction(SIGINT, &previous, nullptr);
    EXPECT_EQ(message, QString::fromUtf8(kInterruptionMessage));
    query.Open();  // once the request is gone, the same read works
    EXPECT_GT(query.RecordCount(), 0);
}

TEST(Interruption, TheBatchProgramRollsBackAndExitsWithOne)
{
    QTemporaryDir dir;
    const QString origem = dir.filePath(QStringLiteral("origem"));
    const QString destino = dir.filePath(QStringLiteral("LOJA.FB"));
    const DemoStoreSummary store
        = writeDemoStore(origem, destino, {.prescriptions = 30000, .orphanPercent = 90});

    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const bool json = signal == SIGTERM;
        QProcess batch;
        QStringList arguments {"--origem", origem, "--destino", destino};
        if (json)
            arguments << "--json";
        batch.start(QStringLiteral(CORRIGIR_RECEITAS_PATH), arguments);
        ASSERT_TRUE(batch.waitForStarted());
        // The first counter line (on standard error off a terminal): the loop is deleting.
        QString progress;
        while (!progress.contains(QStringLiteral("Registro")) && batch.state() == QProcess::Running) {
            batch.waitForReadyRead(20);
            progress += QString::fromUtf8(batch.readAllStandardError());
        }
        ASSERT_EQ(batch.state(), QProcess::Running) << "the run ended before the signal";
        ::kill(pid_t(batch.processId()), signal);
        QElapsedTimer stopping;
        stopping.start();
        ASSERT_TRUE(batch.waitForFinished(20000));
        EXPECT_LT(stopping.elapsed(), 5000);
        EXPECT_EQ(batch.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(batch.exitCode(), 1);
        const QString errors = progress + QString::fromUtf8(batch.readAllStandardError());
        EXPECT_TRUE(errors.contains(QStringLiteral("interrompida"))) << errors.toStdString();
        EXPECT_EQ(prescriptionHeaderCount(destino), store.destinationRows);

        // How far it got, told apart from the store's orphans, in the last line and the object.
        const QRegularExpressionMatch last
            = QRegularExpression(QStringLiteral("Correção interrompida depois de (\\d+) de (\\d+) registros "
                                                "órfãos; nenhuma receita foi removida.\n$"))
                  .match(errors);
        ASSERT_TRUE(last.hasMatch()) << errors.toStdString();
        const qint64 done = last.captured(1).toLongLong();
        EXPECT_GT(done, 0);
        EXPECT_LT(done, store.orphans);
        EXPECT_EQ(last.captured(2).toLongLong(), store.orphans);
        if (!json)
            continue;
        const QJsonObject report = QJsonDocument::fromJson(batch.readAllStandardOutput()).object();
        EXPECT_TRUE(report[QStringLiteral("interrompida")].toBool());
        EXPECT_EQ(report[QStringLiteral("registros_percorridos")].toInteger(), done);
        EXPECT_EQ(report[QStringLiteral("orfaos_encontrados")].toInteger(), store.orphans);
        EXPECT_EQ(report[QStringLiteral("removidas")].toInteger(-1), 0);
        EXPECT_EQ(report[QStringLiteral("status_saida")].toInt(), 1);
    }
}

// A signal that arrives while the client library attaches (and has handlers of its own) is
// held, then reaches the program's handler: never lost, never the process's end.
TEST(Interruption, ASignalDuringTheAttachIsHeldAndThenActedOn)
{
    struct sigaction previous { };
    sigaction(SIGINT, nullptr, &previous);
    resetCancellationRequest();
    {
        const DeferredSignals held;
        // What the client library does meanwhile: a handler that swallows the signal.
        std::signal(SIGINT, SIG_IGN);
        std::raise(SIGINT);
        EXPECT_FALSE(cancellationRequested());
    }
    EXPECT_TRUE(cancellationRequested());
    resetCancellationRequest();
    sigaction(SIGINT, &previous, nullptr);
}

// Ctrl+C while the restore file is forced to the disk, the moment widened by strace (each fsync
// held back 3 s): the run rolls back, exits with 1, and leaves no file that restores anything.
TEST(Interruption, ASignalWhileTheRestoreFileIsSyncedRollsBack)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed";
    QTemporaryDir dir;
    const QString origem = dir.filePath(QStringLiteral("origem")),
                  destino = dir.filePath(QStringLiteral("LOJA.FB"));
    const DemoStoreSummary store
        = writeDemoStore(origem, destino, {.prescriptions = 2000, .orphanPercent = 50});
    QProcess batch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    batch.setProcessEnvironment(environment);
    batch.start(strace,
        {"-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e", "inject=fsync:delay_enter=3000000",
            QStringLiteral(CORRIGIR_RECEITAS_PATH), "--origem", origem, "--destino", destino});
    ASSERT_TRUE(batch.waitForStarted());
    // The last counter line (on standard error, off a terminal): the loop is over and the file
    // is being synced.
    QString output, errors;
    while (!errors.contains(QStringLiteral("(100%)")) && batch.state() == QProcess::Running) {
        batch.waitForReadyRead(20);
        output += QString::fromUtf8(batch.readAllStandardOutput());
        errors += QString::fromUtf8(batch.readAllStandardError());
    }
    if (batch.state() != QProcess::Running) {
        errors += QString::fromUtf8(batch.readAllStandardError());
        if (errors.contains(QStringLiteral("ptrace")))
            GTEST_SKIP() << "strace cannot trace here: " << errors.toStdString();
        FAIL() << "the run ended before the signal: " << (output + errors).toStdString();
    }
    QThread::msleep(1000);
    // strace's child is the program.
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(batch.processId()));
    ASSERT_TRUE(children.open(QIODevice::ReadOnly));
    const qint64 program = QString::fromLatin1(children.readAll()).split(u' ').first().toLongLong();
    ASSERT_GT(program, 0);
    ::kill(pid_t(program), SIGINT);
    ASSERT_TRUE(batch.waitForFinished(60000));
    errors += QString::fromUtf8(batch.readAllStandardError());
    EXPECT_EQ(batch.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("interrompida"))) << errors.toStdString();
    EXPECT_EQ(prescriptionHeaderCount(destino), store.destinationRows);
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("data/Otica/CorrecaoReceitas/restauracao"))).isEmpty());
}
