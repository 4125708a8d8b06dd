// corrigir-receitas against a real Firebird server: the suite's own, started by the test
// fixture on the loopback address (scripts/firebird-test-server.sh).

#include "correction/ClassesConversaoController.h"
#include "correction/OrphanPrescriptions.h"
#include "correction/PrescriptionKey.h"
#include "correction/ReceitasController.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "platform/dbf/TQuery.h"
#include "support/DestinationDatabase.h"
#include "support/RestoreStatements.h"
#include "testing/RecordingMessageBoxes.h"
#include "tools/demo/DemoStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

QString serverDir() { return qEnvironmentVariable("FIREBIRD_TEST_SERVER_DIR"); }
QString serverPort() { return qEnvironmentVariable("FIREBIRD_TEST_SERVER_PORT"); }
QString serverPassword() { return qEnvironmentVariable("FIREBIRD_TEST_SERVER_PASSWORD"); }

int serverScript(const QString& action)
{
    QStringList arguments {QStringLiteral(FIREBIRD_TEST_SERVER_SCRIPT), action, serverDir()};
    if (action == QLatin1String("start"))
        arguments << serverPort() << serverPassword();
    return QProcess::execute(QStringLiteral("bash"), arguments);
}

struct Result {
    int exitCode;
    QString output;
    QString errors;
};

QProcessEnvironment batchEnvironment(const QString& password)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    environment.insert(QStringLiteral("ISC_PASSWORD"), password);
    // The runs' restore files go to a scratch data folder, not the user's.
    static QTemporaryDir dataHome;
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
    return environment;
}

Result runBatch(const QStringList& arguments, const QString& password)
{
    QProcess process;
    process.setProcessEnvironment(batchEnvironment(password));
    process.start(QStringLiteral(CORRIGIR_RECEITAS_PATH), arguments);
    process.waitForFinished(120000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError())};
}

// A demonstration store whose destination lives in the server's database folder, owned by
// the server's user (the server opens files as that user).
class ServerRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(serverDir().isEmpty()) << "run through ctest: the fixture starts the server";
        file = serverDir() + QStringLiteral("/db/")
            + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
            + QStringLiteral(".fb");
        QFile::remove(file);
    }
    void TearDown() override
    {
        QFile::remove(file);
        for (const QString& copy : copies)
            QFile::remove(copy);
    }

    void writeStore(int prescriptions)
    {
        DemoStoreOptions options;
        options.prescriptions = prescriptions;
        summary = writeDemoStore(origem(), file, options);
        ASSERT_GT(summary.orphans, 0);
        const passwd* server = getpwnam("firebird");
        ASSERT_NE(server, nullptr);
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), server->pw_uid, server->pw_gid), 0);
    }

    QString origem() const { return sourceDir.filePath(QStringLiteral("origem")); }
    QString remote() const { return remoteOf(file); }
    static QString remoteOf(const QString& path)
    {
        return QStringLiteral("localhost/%1:%2").arg(serverPort(), path);
    }

    // A copy of the destination, for a second run on the same data.
    QString copyOfDestination()
    {
        const QString copy = file + QStringLiteral(".copia.fb");
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(file, copy));
        const passwd* server = getpwnam("firebird");
        EXPECT_EQ(::chown(QFile::encodeName(copy).constData(), server->pw_uid, server->pw_gid), 0);
        copies << copy;
        return copy;
    }

    // The run in this process, through the server, as the window makes it.
    struct InProcessRun {
        bool ok = false;
        CorrectionStatistics statistics;
        QString line;  // the counter line when it ended
        QList<RecordingMessageBoxes::Shown> boxes;
    };
    InProcessRun runInProcess(const QString& path, int recordsPerExecution, const QString& restoreFolder = {})
    {
        struct Screen : TGauge, TLabel {
        } screen;
        RecordingMessageBoxes boxes;
        CorrectionOptions options;
        options.recordsPerExecution = recordsPerExecution;
        options.restoreFolder = restoreFolder;
        InProcessRun run;
        TIBDatabase db;
        db.DatabaseName = remoteOf(path);
        db.UserName = QStringLiteral("SYSDBA");
        db.Password = serverPassword();
        db.Open();
        TClassesConversaoController controller(options, &run.statistics);
        run.ok = controller.FEfetuaConversao(origem(), &db, db.DefaultTransaction(), &screen, &screen);
        db.Close();
        run.line = screen.Caption();
        run.boxes = boxes.shown;
        return run;
    }

    QStringList tableAt(const QString& path) const
    {
        TIBDatabase reader;
        reader.DatabaseName = remoteOf(path);
        reader.UserName = QStringLiteral("SYSDBA");
        reader.Password = serverPassword();
        reader.Open();
        const QStringList rows = rowsOf(reader,
            QStringLiteral("select NUMRECEITA, CODCLIENTE, CODMEDICO, DATARECEITA, TRATAMENTO from "
                           "CAB_RECEITAOFTALMOLOGICA order by NUMRECEITA"));
        reader.DefaultTransaction()->Commit();
        return rows;
    }

    qint64 headers() const
    {
        return prescriptionHeaderCount(remote(), QStringLiteral("SYSDBA"), serverPassword());
    }

    // gfix -v -full through the server: no output and status 0 when the database is sound.
    void expectValid() const
    {
        QProcess gfix;
        gfix.setProcessChannelMode(QProcess::MergedChannels);
        gfix.start(QStringLiteral("gfix"),
            {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                QStringLiteral("-password"), serverPassword(), remote()});
        ASSERT_TRUE(gfix.waitForFinished(60000));
        EXPECT_EQ(gfix.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(gfix.readAll()).trimmed(), QString());
    }

    QTemporaryDir sourceDir;
    QString file;
    QStringList copies;
    DemoStoreSummary summary;
};

}  // namespace

TEST_F(ServerRunTest, AWholeRunThroughTheServer)
{
    writeStore(400);
    const Result r = runBatch({"--origem", origem(), "--destino", remote()}, serverPassword());
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("removidas: %1\n").arg(summary.orphans)))
        << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("Correção concluída com sucesso!")));
    EXPECT_EQ(headers(), summary.destinationRows - summary.orphans);
    expectValid();
}

TEST_F(ServerRunTest, AWrongPasswordIsReportedAndChangesNothing)
{
    writeStore(100);
    const Result r = runBatch({"--origem", origem(), "--destino", remote()}, QStringLiteral("nao-e-esta"));
    EXPECT_EQ(r.exitCode, 1);
    const QString explanation
        = QStringLiteral("O servidor Firebird recusou o usuário SYSDBA com a senha informada.");
    const QString engineText
        = QStringLiteral("Mensagem do Firebird: Your user name and password are not defined");
    EXPECT_TRUE(r.errors.contains(explanation + QStringLiteral(" Confira a senha")))
        << r.errors.toStdString();
    EXPECT_GT(r.errors.indexOf(engineText), r.errors.indexOf(explanation)) << r.errors.toStdString();
    EXPECT_FALSE(r.errors.contains(QStringLiteral("nao-e-esta")));
    EXPECT_EQ(headers(), summary.destinationRows);

    // The same words for the window, which opens the destination in its own process.
    TIBDatabase db;
    db.DatabaseName = remote();
    db.Password = QStringLiteral("nao-e-esta");
    try {
        db.Open();
        ADD_FAILURE() << "opened with a wrong password";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.message().startsWith(explanation)) << error.message().toStdString();
    }
}

TEST_F(ServerRunTest, AFilePathIsOpenedByTheEmbeddedEngineOnly)
{
    writeStore(100);
    // While the server holds the file, the embedded engine cannot open it; the client's
    // fallback would then carry a plain path to the local server (here reachable, because the
    // program reads the server's own configuration) and the run would go through.
    TIBDatabase holder;
    holder.DatabaseName = remote();
    holder.Password = serverPassword();
    holder.Open();
    QProcess batch;
    QProcessEnvironment environment = batchEnvironment(serverPassword());
    environment.insert(QStringLiteral("FIREBIRD"), serverDir() + QStringLiteral("/root"));
    batch.setProcessEnvironment(environment);
    batch.start(QStringLiteral(CORRIGIR_RECEITAS_PATH), {"--origem", origem(), "--destino", file});
    ASSERT_TRUE(batch.waitForFinished(60000));
    const QString errors = QString::fromUtf8(batch.readAllStandardError());
    EXPECT_EQ(batch.exitCode(), 1) << QString::fromUtf8(batch.readAllStandardOutput()).toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Database already opened"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("informe o destino através dele: localhost:") + file))
        << errors.toStdString();
    holder.Close();
    EXPECT_EQ(headers(), summary.destinationRows);
}

// Through a server the run sends its deletes in batches: the server dies between or inside them.
TEST_F(ServerRunTest, AServerKilledDuringTheRunLeavesEverythingInPlace)
{
    writeStore(40000);
    QProcess batch;
    batch.setProcessEnvironment(batchEnvironment(serverPassword()));
    batch.start(QStringLiteral(CORRIGIR_RECEITAS_PATH), {"--origem", origem(), "--destino", remote()});
    ASSERT_TRUE(batch.waitForStarted());

    // Off a terminal the program writes one counter line per percent, on standard error.
    const QRegularExpression percent(QStringLiteral("\\((\\d+)%\\)"));
    QString output;
    bool killed = false;
    QElapsedTimer waiting;
    waiting.start();
    while (!killed && batch.state() == QProcess::Running && waiting.elapsed() < 120000) {
        batch.waitForReadyRead(100);
        output += QString::fromUtf8(batch.readAllStandardError());
        const QRegularExpressionMatch last = percent.match(output.section(u'\n', -2));
        if (last.hasMatch() && last.captured(1).toInt() >= 5) {
            ASSERT_EQ(serverScript(QStringLiteral("kill")), 0);
            killed = true;
        }
    }
    ASSERT_TRUE(killed) << "the run ended before the server could be killed: " << output.toStdString();

    QElapsedTimer ending;
    ending.start();
    ASSERT_TRUE(batch.waitForFinished(15000));
    EXPECT_LT(ending.elapsed(), 10000);
    EXPECT_EQ(batch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(batch.exitCode(), 1);
    const QString errors = output + QString::fromUtf8(batch.readAllStandardError());
    EXPECT_TRUE(errors.contains(QStringLiteral("connection"))) << errors.toStdString();

    ASSERT_EQ(serverScript(QStringLiteral("start")), 0);
    EXPECT_EQ(headers(), summary.destinationRows);
    expectValid();
}

TEST_F(ServerRunTest, BatchesGiveExactlyTheRowsStatisticsAndRestoreFileOfTheRecordByRecordRun)
{
    writeStore(3000);
    const QString copy = copyOfDestination();
    QTemporaryDir restoreOne, restoreBatched;

    const InProcessRun one = runInProcess(copy, 1, restoreOne.path());
    const InProcessRun batched = runInProcess(file, 0, restoreBatched.path());

    ASSERT_TRUE(one.ok && batched.ok) << (batched.boxes.isEmpty() ? "" : batched.boxes[0].text.toStdString());
    EXPECT_EQ(tableAt(file), tableAt(copy));
    EXPECT_EQ(tableAt(file).size(), summary.destinationRows - summary.orphans);
    EXPECT_EQ(batched.statistics.orphanRecords, one.statistics.orphanRecords);
    EXPECT_EQ(batched.statistics.deletedRows, one.statistics.deletedRows);
    EXPECT_EQ(batched.statistics.unmatchedOrphans, one.statistics.unmatchedOrphans);
    EXPECT_EQ(batched.statistics.skippedRecords, one.statistics.skippedRecords);
    QFile a(one.statistics.restoreFile), b(batched.statistics.restoreFile);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // The statements alike; the headers name different files, and so the checksums differ.
    EXPECT_EQ(restoreStatements(a.readAll()), restoreStatements(b.readAll()));
    // One execution a record, against one for every 100 orphans or fewer.
    EXPECT_EQ(one.statistics.deleteExecutions, summary.orphans);
    EXPECT_LE(batched.statistics.deleteExecutions, summary.orphans / 100 + 1);
}

TEST_F(ServerRunTest, ARefusedDeleteInTheMiddleOfABatchFailsTheRunOnItsRecordAndChangesNothing)
{
    writeStore(3000);
    // The orphan record the destination refuses to lose, well inside a batch.
    const int failing = 150;
    TQuery source;
    source.DatabaseName = origem();
    source.SQL = {QString::fromLatin1(kOrphanPrescriptionsStatement)};
    source.Open();
    for (int i = 1; i < failing; ++i)
        source.Next();
    const qint32 refused = keyOfRecord(currentSourceRecord(source)).vNumReceita;
    const QStringList before = tableAt(file);
    {
        TIBDatabase db;
        db.DatabaseName = remote();
        db.UserName = QStringLiteral("SYSDBA");
        db.Password = serverPassword();
        db.Open();
        TIBQuery ddl(&db);
        // Every delete logs, in a transaction of its own, the row it is about to remove: a side
        // effect the run's roll-back does not undo, so it shows how often each delete ran.
        for (const QString& sql : {QStringLiteral("create exception EX_BLOQUEADA 'Receita bloqueada'"),
                 QStringLiteral(
                     "create trigger BLOQUEIA for CAB_RECEITAOFTALMOLOGICA before delete position 1 as "
                     "begin if (old.NUMRECEITA = %1) then exception EX_BLOQUEADA; end")
                     .arg(refused),
                 QStringLiteral("create table LOG_APAGADAS (NUMRECEITA integer)"),
                 QStringLiteral(
                     "create trigger LOG_APAGA for CAB_RECEITAOFTALMOLOGICA before delete position 0 as "
                     "begin in autonomous transaction do insert into LOG_APAGADAS values "
                     "(old.NUMRECEITA); end")}) {
            ddl.SQL = {sql};
            ddl.ExecSQL();
            db.DefaultTransaction()->Commit();
        }
        db.Close();
    }
    const auto takeLog = [this](const QString& path) {
        TIBDatabase db;
        db.DatabaseName = remoteOf(path);
        db.UserName = QStringLiteral("SYSDBA");
        db.Password = serverPassword();
        db.Open();
        const QStringList log = rowsOf(db, QStringLiteral("select NUMRECEITA from LOG_APAGADAS order by 1"));
        TIBQuery clear(&db);
        clear.SQL = {QStringLiteral("delete from LOG_APAGADAS")};
        clear.ExecSQL();
        db.DefaultTransaction()->Commit();
        return log;
    };
    const QString copy = copyOfDestination();
    const InProcessRun single = runInProcess(copy, 1);
    EXPECT_FALSE(single.ok);
    EXPECT_EQ(single.line, counterLine(failing, summary.orphans));
    const QStringList singleLog = takeLog(copy);
    EXPECT_FALSE(singleLog.isEmpty());

    for (const bool withRestoreFile : {false, true}) {
        SCOPED_TRACE(withRestoreFile ? "with the restore file" : "without the restore file");
        QTemporaryDir restore;
        const InProcessRun run = runInProcess(file, 0, withRestoreFile ? restore.path() : QString());
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.line, counterLine(failing, summary.orphans));
        ASSERT_FALSE(run.boxes.isEmpty());
        EXPECT_TRUE(run.boxes.last().text.startsWith(kPrefixoErro + QStringLiteral("exception")))
            << run.boxes.last().text.toStdString();
        EXPECT_TRUE(run.boxes.last().text.contains(QStringLiteral("Receita bloqueada")));
        EXPECT_EQ(tableAt(file), before);
        EXPECT_TRUE(QDir(restore.path()).isEmpty());
        EXPECT_EQ(takeLog(file), singleLog);
    }
}
