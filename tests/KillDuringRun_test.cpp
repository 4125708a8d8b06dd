// The run's one-transaction guarantee under SIGKILL: killed while it deletes, at its first
// orphan, in its middle or at its last, corrigir-receitas leaves the destination untouched,
// with no restore file that restores anything, and a database that passes a full validation;
// a run that ends afterwards leaves exactly its result and a complete restore file that gives it
// back.

#include "correction/RestoreReplay.h"
#include "platform/Error.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "support/DestinationDatabase.h"
#include "support/RunHold.h"
#include "support/ScratchHome.h"
#include "tools/demo/DemoStore.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString validationReport(const QString& path)
{
    QProcess gfix;
    gfix.setProcessChannelMode(QProcess::MergedChannels);
    gfix.start(QStringLiteral("gfix"),
        {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
            path});
    if (!gfix.waitForFinished(60000))
        return QStringLiteral("gfix did not finish");
    const QString report = QString::fromUtf8(gfix.readAll()).trimmed();
    return gfix.exitCode() == 0 ? report
                                : QStringLiteral("gfix status %1: %2").arg(gfix.exitCode()).arg(report);
}

}  // namespace

TEST(KillDuringRun, LeavesAllRowsOrExactlyTheResult)
{
    QTemporaryDir dir;
    const QString origem = dir.filePath(QStringLiteral("origem"));
    const QString destino = dir.filePath(QStringLiteral("LOJA.FB"));
    DemoStoreOptions options;
    options.prescriptions = 5000;
    options.orphanPercent = 90;
    const DemoStoreSummary store = writeDemoStore(origem, destino, options);
    const qint64 before = store.destinationRows;
    const qint64 after = before - store.orphans;

    const ScratchHome home;
    const SharedEngineRoot engine;
    BatchOptions sharing;
    sharing.extra = engine.variables();
    // What the files left so far restore; -1 when a file under its final name refuses (a
    // provisional one cut short by the kill is refused, as it should be).
    auto restorable = [&] {
        qint64 rows = 0;
        TIBDatabase database;
        database.DatabaseName = destino;
        database.Open();
        for (const QFileInfo& file : QDir(home.restoreFolder()).entryInfoList(QDir::Files)) {
            try {
                rows += replayRestoreFile(file.absoluteFilePath(), database).rows;
            } catch (const Exception&) {
                if (!file.fileName().endsWith(kPartialSuffix))
                    return qint64(-1);
            }
        }
        database.Close();
        return rows;
    };

    for (const int orphan : {1, store.orphans * 2 / 5, store.orphans * 9 / 10, store.orphans}) {
        SCOPED_TRACE(orphan);
        const qint32 number = orphanPrescriptionNumber(origem, orphan);
        {
            TIBDatabase db;
            db.DatabaseName = destino;
            db.Open();
            countArrivalsAt(db, number);
            db.Close();
        }
        {
            RowHold hold(destino, number, engine.variables());
            ASSERT_TRUE(hold.holding()) << hold.reason().toStdString();
            QProcess batch;
            startBatch(batch, home, {"--origem", origem, "--destino", destino}, sharing);
            ASSERT_TRUE(batch.waitForStarted());
            const bool reached = hold.waitUntilReached();
            batch.kill();
            ASSERT_TRUE(batch.waitForFinished(30000));
            ASSERT_TRUE(reached) << hold.reason().toStdString()
                                 << QString::fromUtf8(batch.readAllStandardError()).toStdString();
        }
        EXPECT_EQ(prescriptionHeaderCount(destino), before);
        EXPECT_EQ(validationReport(destino), QString());
        EXPECT_EQ(restorable(), 0);
    }

    // The same run, not killed: its result, and a file that gives it back.
    const BatchResult run = runBatch(home, {"--origem", origem, "--destino", destino});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(prescriptionHeaderCount(destino), after);
    EXPECT_EQ(validationReport(destino), QString());
    EXPECT_EQ(restorable(), store.orphans);
}

// Killed after its commit, before its restore file takes its final name (strace hands the
// program SIGKILL as it enters its first rename, the file's): the rows stay deleted, the
// complete provisional file is the only undo, and the next run on the same database gives it its
// final name; replayed, it puts every row back.
TEST(KillDuringRun, AfterTheCommitTheProvisionalFileIsTheUndoAndTheNextRunKeepsIt)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed";
    QTemporaryDir dir;
    const QString origem = dir.filePath(QStringLiteral("origem"));
    const QString destino = dir.filePath(QStringLiteral("LOJA.FB"));
    const DemoStoreSummary store
        = writeDemoStore(origem, destino, {.prescriptions = 500, .orphanPercent = 50});
    const ScratchHome home;
    BatchOptions killedAtRename;
    killedAtRename.launcher = {strace, "-f", "-qq", "-o", dir.filePath(QStringLiteral("trace")), "-e",
        "trace=rename,renameat,renameat2", "-e", "inject=rename,renameat,renameat2:signal=SIGKILL:when=1"};
    const BatchResult killed = runBatch(home, {"--origem", origem, "--destino", destino}, killedAtRename);
    if (killed.errors.contains(QStringLiteral("ptrace")))
        GTEST_SKIP() << "strace cannot trace here: " << killed.errors.toStdString();
    EXPECT_NE(killed.exitCode, 0) << killed.errors.toStdString();
    EXPECT_EQ(prescriptionHeaderCount(destino), store.destinationRows - store.orphans);
    EXPECT_EQ(validationReport(destino), QString());
    const QStringList left = QDir(home.restoreFolder()).entryList(QDir::Files);
    ASSERT_EQ(left.size(), 1) << left.join(u' ').toStdString();
    EXPECT_TRUE(left[0].endsWith(kPartialSuffix)) << left[0].toStdString();

    // The next run finds nothing to delete and settles the file from the database.
    const BatchResult next = runBatch(home, {"--origem", origem, "--destino", destino});
    EXPECT_EQ(next.exitCode, 6) << next.errors.toStdString();
    const QStringList kept = QDir(home.restoreFolder()).entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
    EXPECT_EQ(kept[0], left[0].chopped(kPartialSuffix.size()));

    TIBDatabase database;
    database.DatabaseName = destino;
    database.Open();
    EXPECT_EQ(replayRestoreFile(QDir(home.restoreFolder()).filePath(kept[0]), database).rows, store.orphans);
    database.Close();
    EXPECT_EQ(prescriptionHeaderCount(destino), store.destinationRows);
}
