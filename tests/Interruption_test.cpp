// Ctrl+C and SIGTERM: the source read and the record loop stop at the next record, the run
// rolls back and the batch program exits with status 1.

#include "platform/Error.h"
#include "platform/Signals.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "platform/dbf/TQuery.h"
#include "support/DestinationDatabase.h"
#include "support/RunHold.h"
#include "support/ScratchHome.h"
#include "tools/demo/DemoStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <gtest/gtest.h>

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
        = writeDemoStore(origem, destino, {.prescriptions = 2000, .orphanPercent = 50});
    // The run is held at an orphan in its middle; the signal comes while it waits there.
    const qint32 held = orphanPrescriptionNumber(origem, store.orphans / 2);
    {
        TIBDatabase db;
        db.DatabaseName = destino;
        db.Open();
        countArrivalsAt(db, held);
        db.Close();
    }
    const ScratchHome home;
    const SharedEngineRoot engine;
    BatchOptions sharing;
    sharing.extra = engine.variables();

    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const bool json = signal == SIGTERM;
        QStringList arguments {"--origem", origem, "--destino", destino};
        if (json)
            arguments << "--json";
        QProcess batch;
        {
            RowHold hold(destino, held, engine.variables());
            ASSERT_TRUE(hold.holding()) << hold.reason().toStdString();
            startBatch(batch, home, arguments, sharing);
            ASSERT_TRUE(batch.waitForStarted());
            ASSERT_TRUE(hold.waitUntilReached()) << hold.reason().toStdString();
            ::kill(pid_t(batch.processId()), signal);
            // Let go: the run deletes the held row, then stops at the next record.
        }
        QElapsedTimer stopping;
        stopping.start();
        ASSERT_TRUE(batch.waitForFinished(20000));
        EXPECT_LT(stopping.elapsed(), 5000);
        EXPECT_EQ(batch.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(batch.exitCode(), 1);
        const QString errors = QString::fromUtf8(batch.readAllStandardError());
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

// Ctrl+C while the restore file is forced to the disk: strace hands the program SIGINT as it
// enters its first fsync, the restore file's. The run rolls back, exits with 1, and leaves no
// file that restores anything.
TEST(Interruption, ASignalWhileTheRestoreFileIsSyncedRollsBack)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed";
    QTemporaryDir dir;
    const QString origem = dir.filePath(QStringLiteral("origem")),
                  destino = dir.filePath(QStringLiteral("LOJA.FB")),
                  trace = dir.filePath(QStringLiteral("trace"));
    const DemoStoreSummary store
        = writeDemoStore(origem, destino, {.prescriptions = 2000, .orphanPercent = 50});
    const ScratchHome home;
    BatchOptions traced;
    traced.launcher = {strace, "-f", "-qq", "-y", "-o", trace, "-e", "trace=fsync", "-e", "signal=SIGINT",
        "-e", "inject=fsync:signal=SIGINT:when=1"};
    const BatchResult run = runBatch(home, {"--origem", origem, "--destino", destino}, traced);
    if (run.errors.contains(QStringLiteral("ptrace")))
        GTEST_SKIP() << "strace cannot trace here: " << run.errors.toStdString();
    QFile calledSyscalls(trace);
    ASSERT_TRUE(calledSyscalls.open(QIODevice::ReadOnly));
    const QStringList calls = QString::fromUtf8(calledSyscalls.readAll()).split(u'\n');
    ASSERT_GE(calls.size(), 2);
    EXPECT_TRUE(calls[0].contains(QStringLiteral(".sql.parcial>)"))) << calls[0].toStdString();
    EXPECT_TRUE(calls[1].contains(QStringLiteral("--- SIGINT"))) << calls[1].toStdString();
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("interrompida"))) << run.errors.toStdString();
    EXPECT_EQ(prescriptionHeaderCount(destino), store.destinationRows);
    EXPECT_TRUE(QDir(home.restoreFolder()).isEmpty());
}
