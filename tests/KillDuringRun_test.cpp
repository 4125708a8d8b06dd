// The run's one-transaction guarantee under SIGKILL: killed at any moment, including just after
// its last record, corrigir-receitas leaves the destination either untouched, with no restore
// file that restores anything, or holding exactly the run's result, with a complete restore
// file (under either name) that gives it back; and the database passes a full validation.

#include "correction/RestoreReplay.h"
#include "platform/Error.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "support/DestinationDatabase.h"
#include "tools/demo/DemoStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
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

// Starts the run and kills it once its counter line reaches percent (100: the line of the last
// record, written before the commit). Returns what the run wrote before it died.
QString killAt(int percent, const QString& origem, const QString& destino, const QString& dataHome)
{
    QProcess batch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    batch.setProcessEnvironment(environment);
    batch.start(QStringLiteral(CORRIGIR_RECEITAS_PATH), {"--origem", origem, "--destino", destino});
    if (!batch.waitForStarted())
        return QStringLiteral("did not start");
    const QRegularExpression counter(QStringLiteral("\\((\\d+)%\\)\\n"));
    QString output;
    while (batch.state() == QProcess::Running) {
        batch.waitForReadyRead(20);
        output += QString::fromUtf8(batch.readAllStandardError());  // the counter lines, off a terminal
        bool reached = false;
        for (auto it = counter.globalMatch(output); it.hasNext();)
            reached = reached || it.next().captured(1).toInt() >= percent;
        if (reached) {
            batch.kill();
            break;
        }
    }
    batch.waitForFinished(30000);
    return output;
}

}  // namespace

TEST(KillDuringRun, LeavesAllRowsOrExactlyTheResult)
{
    QTemporaryDir dir;
    const QString origem = dir.filePath(QStringLiteral("origem"));
    const QString destino = dir.filePath(QStringLiteral("LOJA.FB"));
    DemoStoreOptions options;
    options.prescriptions = 30000;
    options.orphanPercent = 90;  // a long loop: most kills land before the commit
    const DemoStoreSummary store = writeDemoStore(origem, destino, options);
    const qint64 before = store.destinationRows;
    const qint64 after = before - store.orphans;

    const QString dataHome = dir.filePath(QStringLiteral("data"));
    const QString files = dataHome + QStringLiteral("/Otica/CorrecaoReceitas/restauracao");
    // What the files left so far restore; -1 when a file under its final name refuses (a
    // provisional one cut short by the kill is refused, as it should be).
    auto restorable = [&] {
        qint64 rows = 0;
        TIBDatabase database;
        database.DatabaseName = destino;
        database.Open();
        for (const QFileInfo& file : QDir(files).entryInfoList(QDir::Files)) {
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

    int untouched = 0;
    for (const int percent : {1, 40, 90, 100}) {
        const QString output = killAt(percent, origem, destino, dataHome);
        const qint64 rows = prescriptionHeaderCount(destino);
        EXPECT_TRUE(rows == before || rows == after)
            << "killed at " << percent << "%: " << rows << " rows, expected " << before << " or " << after
            << "\n"
            << output.right(300).toStdString();
        EXPECT_EQ(validationReport(destino), QString()) << "killed at " << percent << "%";
        untouched += rows == before;
        EXPECT_EQ(restorable(), rows == after ? store.orphans : 0) << "killed at " << percent << "%";
        if (rows == after)
            break;  // committed: later kills have nothing left to undo
    }
    // Kills that landed before the commit are the point of the test.
    EXPECT_GE(untouched, 1);
}
