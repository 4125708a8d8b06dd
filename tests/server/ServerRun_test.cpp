// corrigir-receitas against a real Firebird server: the suite's own, started by the test
// fixture on the loopback address (scripts/firebird-test-server.sh).

#include "correction/ClassesConversaoController.h"
#include "correction/OnePassDelete.h"
#include "correction/PrescriptionKey.h"
#include "correction/ReceitasController.h"
#include "correction/RestoreFolder.h"
#include "platform/db/EngineMessages.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "support/DestinationDatabase.h"
#include "support/RestoreStatements.h"
#include "support/RunHold.h"
#include "support/ScratchHome.h"
#include "testing/DbfWriter.h"
#include "testing/RecordingMessageBoxes.h"
#include "tools/demo/DemoStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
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

BatchOptions batchOptions(const QString& password)
{
    BatchOptions options;
    options.extra.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    options.extra.insert(QStringLiteral("ISC_PASSWORD"), password);
    return options;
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
    QString copyOfDestination(const QString& name = QStringLiteral("copia"))
    {
        const QString copy = file + QLatin1Char('.') + name + QStringLiteral(".fb");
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
    ScratchHome home;
    QString file;
    QStringList copies;
    DemoStoreSummary summary;
};

}  // namespace

TEST_F(ServerRunTest, AWholeRunThroughTheServer)
{
    writeStore(400);
    const BatchResult r
        = runBatch(home, {"--origem", origem(), "--destino", remote()}, batchOptions(serverPassword()));
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("removidas: %1\n").arg(summary.orphans)))
        << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("Correção concluída com sucesso!")));
    EXPECT_EQ(headers(), summary.destinationRows - summary.orphans);
    expectValid();
}

// Through a server a restore file records the server and the database file as the server names
// it: a provisional file is settled by a run on that very database, never on a file copy of it
// (same creation time, the deleted rows still in it).
TEST_F(ServerRunTest, SettlingKeepsToTheVeryDatabaseThroughTheServer)
{
    writeStore(100);
    const QString copy = copyOfDestination();
    QTemporaryDir folder;
    const InProcessRun run = runInProcess(file, 1, folder.path());
    ASSERT_TRUE(run.ok);
    const QString finalPath = run.statistics.restoreFile;
    QFile written(finalPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    written.close();
    EXPECT_TRUE(bytes.contains(
        QStringLiteral("\n-- servidor: localhost/%1\n-- banco criado em: ").arg(serverPort()).toLatin1()));
    EXPECT_TRUE(bytes.contains(
        QStringLiteral("\n-- arquivo do banco: %1\n").arg(QFileInfo(file).canonicalFilePath()).toLatin1()))
        << bytes.left(600).toStdString();
    ASSERT_TRUE(QFile::rename(finalPath, finalPath + kPartialSuffix));
    const auto settleOn = [&](const QString& path) {
        TIBDatabase db;
        db.DatabaseName = remoteOf(path);
        db.UserName = QStringLiteral("SYSDBA");
        db.Password = serverPassword();
        db.Open();
        const QStringList lines = settleProvisionalFiles(folder.path(), db);
        db.DefaultTransaction()->Rollback();
        return lines;
    };
    EXPECT_EQ(settleOn(copy), QStringList {});
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
        QStringList {QFileInfo(finalPath).fileName() + kPartialSuffix});
    EXPECT_EQ(settleOn(file).size(), 1);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList {QFileInfo(finalPath).fileName()});
}

TEST_F(ServerRunTest, AWrongPasswordIsReportedAndChangesNothing)
{
    writeStore(100);
    const BatchResult r = runBatch(
        home, {"--origem", origem(), "--destino", remote()}, batchOptions(QStringLiteral("nao-e-esta")));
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
    BatchOptions options = batchOptions(serverPassword());
    options.extra.insert(QStringLiteral("FIREBIRD"), serverDir() + QStringLiteral("/root"));
    const BatchResult batch = runBatch(home, {"--origem", origem(), "--destino", file}, options);
    const QString errors = batch.errors;
    EXPECT_EQ(batch.exitCode, 1) << batch.output.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Database already opened"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("informe o destino através dele: localhost:") + file))
        << errors.toStdString();
    holder.Close();
    EXPECT_EQ(headers(), summary.destinationRows);
}

// Through a server the run sends its deletes in batches: the server dies while one of them
// waits on a row another connection holds, in the middle of the run.
TEST_F(ServerRunTest, AServerKilledDuringTheRunLeavesEverythingInPlace)
{
    writeStore(20000);
    const qint32 held = orphanPrescriptionNumber(origem(), summary.orphans / 2);
    {
        TIBDatabase db;
        db.DatabaseName = remote();
        db.UserName = QStringLiteral("SYSDBA");
        db.Password = serverPassword();
        db.Open();
        countArrivalsAt(db, held);
        db.Close();
    }
    QProcess batch;
    {
        RowHold hold(remote(), held, {}, serverPassword());
        ASSERT_TRUE(hold.holding()) << hold.reason().toStdString();
        startBatch(
            batch, home, {"--origem", origem(), "--destino", remote()}, batchOptions(serverPassword()));
        ASSERT_TRUE(batch.waitForStarted());
        ASSERT_TRUE(hold.waitUntilReached()) << hold.reason().toStdString();
        ASSERT_EQ(serverScript(QStringLiteral("kill")), 0);
    }

    QElapsedTimer ending;
    ending.start();
    ASSERT_TRUE(batch.waitForFinished(15000));
    EXPECT_LT(ending.elapsed(), 10000);
    EXPECT_EQ(batch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(batch.exitCode(), 1);
    const QString errors = QString::fromUtf8(batch.readAllStandardError());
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
    const qint32 refused = orphanPrescriptionNumber(origem(), failing);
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

namespace {

// One record of FTMOD01.
struct SourceRow {
    QString number, client, doctor, date, treatment;
};

const QString kLongTreatment
    = QStringLiteral("Ação é “lente” de 5€ com ‘aspas’ e ç, até o fim da linha que passa dos sessenta");

// Values at the edges of what the reader yields: quotes, blanks before a text, empty texts, the
// longest treatment with characters Windows-1252 has and Latin-1 has not, numbers at the ends of
// 32 bits (and one that is no number), dates from the first to the last day and the empty one.
QList<SourceRow> awkwardRows()
{
    return {
        {"2147483647", "O'Brien", "a'b", "00010101", "\"aspas\" e 'apóstrofos'"},
        {"-2147483648", "  12", " 3", "99991231", "   brancos à esquerda"},
        {"4", "", "", "", ""},
        {"5", "€“”", "Ação", "20231231", kLongTreatment},
        {"abc", "Z9", "1", "19991231", "Astigmatismo"},
        {"6", "X6", "7", "20200131", "Miopia"},
    };
}

}  // namespace

// Through a server the keys of a batch travel packed into one text: every value must reach the
// engine exactly as the record-by-record delete gives it, in every character set a destination
// may have, with and without the restore file. The table has no key within the compared columns,
// so a record may match several rows (an index on NUMRECEITA serves the deletes). Without that
// index the run goes in one pass over the table, and gives the same again.
TEST_F(ServerRunTest, PackedKeysGiveExactlyWhatTheRecordByRecordRunGives)
{
    const struct {
        const char* charset;
        QByteArray sourcePage;
        quint8 mark;
        QList<SourceRow> extra;  // records only this source page can hold
    } cases[] = {
        {"NONE", "windows-1252", 0x03, {}},
        {"WIN1252", "windows-1252", 0x03, {}},
        {"UTF8", "windows-1252", 0x03, {}},
        // A text no Windows-1252 destination can hold: the record is skipped.
        {"UTF8", "IBM850", 0x02, {{"7", "X7", "2", "20100101", "Lente ═ bifocal"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + " from " + c.sourcePage.toStdString());
        QFile::remove(file);
        QDir(origem()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(origem()));

        QList<SourceRow> rows = awkwardRows();
        if (c.sourcePage != "windows-1252")
            rows.removeAt(3);  // the characters Windows-1252 has and that page has not
        rows += c.extra;
        // Enough plain records for more than one block, then the awkward ones once more (they
        // find their rows gone).
        const QList<SourceRow> awkward = rows;
        for (int i = 0; i < 400; ++i)
            rows.append({QString::number(1000 + i), QStringLiteral("F%1").arg(i), QStringLiteral("9"),
                QStringLiteral("20150101"), QStringLiteral("Hipermetropia %1").arg(i)});
        rows += awkward;

        DbfWriteOptions options;
        options.codePageMark = c.mark;
        options.codePage = c.sourcePage;
        DbfWriter mod(QDir(origem()).filePath(QStringLiteral("FTMOD01.DBF")),
            {{QStringLiteral("COD_GER"), 'C', 11}, {QStringLiteral("FT01CLI"), 'C', 10},
                {QStringLiteral("COD_VEN"), 'C', 6}, {QStringLiteral("FT01ULTBA"), 'D'},
                {QStringLiteral("FT01LEN"), 'C', 80}},
            options);
        for (const SourceRow& r : rows)
            mod.addRow({r.number, r.client, r.doctor, r.date, r.treatment});
        mod.finish();
        DbfWriter cli(QDir(origem()).filePath(QStringLiteral("FTCLI01.DBF")),
            {{QStringLiteral("COD_CLI"), 'C', 10}}, options);
        cli.addRow({QStringLiteral("C1")});
        cli.finish();

        {
            TIBDatabase db;
            db.DatabaseName = file;
            db.CreateDatabase(QString::fromLatin1(c.charset));
            createDestinationSchema(db);
            TIBQuery sql(&db);
            sql.SQL = {QStringLiteral(
                "alter table CAB_RECEITAOFTALMOLOGICA drop constraint PK_CAB_RECEITAOFTALMOLOGICA")};
            sql.ExecSQL();
            sql.SQL = {
                QStringLiteral("create index IX_CAB_RECEITA_NUM on CAB_RECEITAOFTALMOLOGICA (NUMRECEITA)")};
            sql.ExecSQL();
            db.DefaultTransaction()->Commit();
            sql.SQL
                = {QStringLiteral("insert into CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, CODCLIENTE, CODMEDICO, "
                                  "DATARECEITA, TRATAMENTO) values (:N, :C, :M, :D, :T)")};
            const auto insert = [&](const PrescriptionKey& k, const QVariant& treatment) {
                sql.ParamByName(QStringLiteral("N")).SetAsInteger(k.vNumReceita);
                sql.ParamByName(QStringLiteral("C")).SetAsString(k.vCodCliente);
                sql.ParamByName(QStringLiteral("M")).SetAsString(k.vCodMedico);
                sql.ParamByName(QStringLiteral("D")).SetAsDate(k.vDataReceita);
                if (treatment.isNull())
                    sql.ParamByName(QStringLiteral("T")).Clear();
                else
                    sql.ParamByName(QStringLiteral("T")).SetAsString(treatment.toString());
                sql.ExecSQL();
            };
            for (qsizetype i = 0; i < awkward.size() + 400; ++i) {
                const SourceRow& r = rows[i];
                // The key as the run makes it; the texts as the destination can hold them.
                const PrescriptionKey key = keyOfRecord({r.number, r.client, r.doctor,
                    r.date.isEmpty() ? QDate(1899, 12, 30)
                                     : QDate::fromString(r.date, QStringLiteral("yyyyMMdd")),
                    r.treatment});
                if (r.treatment.contains(u'═'))
                    continue;
                insert(key, key.vTratamento);
                if (i < awkward.size()) {
                    // Two rows for one record, one with blanks after its treatment; and a row that
                    // differs from the record only by a NULL where the record has an empty text.
                    insert(key, key.vTratamento + QStringLiteral("  "));
                    insert(key, QVariant());
                }
            }
            // A row no record matches.
            insert({99, QStringLiteral("00000099"), QStringLiteral("00000001"), QDate(2020, 1, 1),
                       QStringLiteral("Outra")},
                QStringLiteral("Outra"));
            db.DefaultTransaction()->Commit();
            db.Close();
            const passwd* server = getpwnam("firebird");
            ASSERT_NE(server, nullptr);
            ASSERT_EQ(::chown(QFile::encodeName(file).constData(), server->pw_uid, server->pw_gid), 0);
        }

        for (const bool withRestoreFile : {false, true}) {
            SCOPED_TRACE(withRestoreFile ? "with the restore file" : "without the restore file");
            const QString single = copyOfDestination(QStringLiteral("um")),
                          packed = copyOfDestination(QStringLiteral("lote")),
                          noIndex = copyOfDestination(QStringLiteral("sem-indice"));
            {
                TIBDatabase db;
                db.DatabaseName = remoteOf(noIndex);
                db.UserName = QStringLiteral("SYSDBA");
                db.Password = serverPassword();
                db.Open();
                TIBQuery drop(&db);
                drop.SQL = {QStringLiteral("drop index IX_CAB_RECEITA_NUM")};
                drop.ExecSQL();
                db.DefaultTransaction()->Commit();
                EXPECT_TRUE(OnePassDelete::suits(db));
                db.DefaultTransaction()->Commit();
                db.Close();
            }
            QTemporaryDir restoreOne, restorePacked, restoreOnePass;
            const InProcessRun one = runInProcess(single, 1, withRestoreFile ? restoreOne.path() : QString());
            const InProcessRun batched
                = runInProcess(packed, 0, withRestoreFile ? restorePacked.path() : QString());
            const InProcessRun onePass
                = runInProcess(noIndex, 0, withRestoreFile ? restoreOnePass.path() : QString());
            ASSERT_TRUE(onePass.ok) << (onePass.boxes.isEmpty() ? "" : onePass.boxes[0].text.toStdString());
            EXPECT_EQ(tableAt(noIndex), tableAt(single));
            for (const CorrectionStatistics* s : {&batched.statistics, &onePass.statistics}) {
                EXPECT_EQ(s->orphanRecords, one.statistics.orphanRecords);
                EXPECT_EQ(s->deletedRows, one.statistics.deletedRows);
                EXPECT_EQ(s->unmatchedOrphans, one.statistics.unmatchedOrphans);
                EXPECT_EQ(s->skippedRecords, one.statistics.skippedRecords);
            }
            ASSERT_TRUE(one.ok) << (one.boxes.isEmpty() ? "" : one.boxes[0].text.toStdString());
            ASSERT_TRUE(batched.ok) << (batched.boxes.isEmpty() ? "" : batched.boxes[0].text.toStdString());
            const QStringList left = tableAt(packed);
            EXPECT_EQ(left.join(u'\n').toStdString(), tableAt(single).join(u'\n').toStdString());
            // The NULL treatments and the row no record matches, and nothing else.
            EXPECT_EQ(left.size(), awkward.size() - c.extra.size() + 1) << left.join(u'\n').toStdString();
            EXPECT_EQ(one.statistics.skippedRecords, 2 * c.extra.size());
            EXPECT_LT(batched.statistics.deleteExecutions, 4);
            if (!withRestoreFile)
                continue;
            QFile a(one.statistics.restoreFile), b(batched.statistics.restoreFile),
                c(onePass.statistics.restoreFile);
            ASSERT_TRUE(
                a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && c.open(QIODevice::ReadOnly));
            const QString statements = restoreStatements(a.readAll());
            EXPECT_EQ(restoreStatements(b.readAll()), statements);
            EXPECT_EQ(restoreStatements(c.readAll()), statements);
        }
    }
}

namespace {

// The file given, with the owner and mode given, where the server looks for databases.
void placeCopy(const QString& from, const QString& to, const char* owner, QFile::Permissions mode)
{
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to));
    const passwd* user = getpwnam(owner);
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(::chown(QFile::encodeName(to).constData(), user->pw_uid, user->pw_gid), 0);
    ASSERT_TRUE(QFile::setPermissions(to, mode));
}

}  // namespace

// What a server reports is told as the embedded engine's failures are: what happened and what to
// do, then "Mensagem do Firebird:" and the engine's text; the run's own failures (a row another
// connection holds, a user without rights) name their cause first and alone.
TEST_F(ServerRunTest, FailuresThroughTheServerAreExplainedInPortuguese)
{
    writeStore(300);
    const QString folder = QFileInfo(file).absolutePath() + u'/';
    const auto scratch = [&](const char* name) {
        copies << folder + QLatin1String(name);
        return copies.last();
    };
    const QString missing = scratch("NAO_EXISTE.FB");
    QFile::remove(missing);
    const QString closed = scratch("FECHADO.FB"), readOnly = scratch("SO_LEITURA.FB"),
                  junk = scratch("LIXO.FB"), otherOds = scratch("OUTRA_VERSAO.FB");
    placeCopy(file, closed, "root", QFile::ReadOwner | QFile::WriteOwner);
    placeCopy(
        file, readOnly, "root", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    placeCopy(file, otherOds, "firebird", QFile::ReadOwner | QFile::WriteOwner);
    {
        // The header page's ODS version (offset 18) as Firebird 2.5 writes it: 11.
        QFile header(otherOds);
        ASSERT_TRUE(header.open(QIODevice::ReadWrite) && header.seek(18));
        header.write(QByteArray::fromHex("0b80"));
    }
    {
        QFile text(junk + QStringLiteral(".tmp"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write(QByteArray(1536 * 1024, 'x'));
        text.close();
        placeCopy(text.fileName(), junk, "firebird", QFile::ReadOwner | QFile::WriteOwner);
        text.remove();
    }
    {
        TIBDatabase db;
        db.DatabaseName = remote();
        db.Password = serverPassword();
        db.Open();
        TIBQuery sql(&db);
        sql.SQL = {QStringLiteral("create or alter user SEM_DIREITOS password 'sem-direitos-1'")};
        sql.ExecSQL();
        db.DefaultTransaction()->Commit();
        db.Close();
    }

    const struct {
        const char* name;
        QString destination;
        QString user, password;
        QString explanation;
        QString engineText;
    } cases[] = {
        {"missing", remoteOf(missing), "SYSDBA", serverPassword(),
            QStringLiteral(
                "O arquivo do banco de dados %1 não existe no servidor localhost. Confira o caminho")
                .arg(missing),
            QStringLiteral("No such file or directory")},
        {"no access", remoteOf(closed), "SYSDBA", serverPassword(),
            QStringLiteral("O servidor Firebird em localhost não tem permissão para abrir o arquivo %1. Quem "
                           "abre o arquivo é o usuário do serviço Firebird")
                .arg(closed),
            QStringLiteral("Permission denied")},
        {"not a database", remoteOf(junk), "SYSDBA", serverPassword(),
            QStringLiteral("O arquivo %1 não é um banco de dados Firebird").arg(junk),
            QStringLiteral("is not a valid database")},
        {"another ODS", remoteOf(otherOds), "SYSDBA", serverPassword(),
            QStringLiteral("O banco %1 foi gravado por outra versão do Firebird").arg(otherOds),
            QStringLiteral("unsupported on-disk structure")},
        {"read-only", remoteOf(readOnly), "SYSDBA", serverPassword(),
            QStringLiteral("O servidor Firebird em localhost só consegue abrir o arquivo %1 para leitura")
                .arg(readOnly),
            QStringLiteral("no permission for read-write access to database")},
        {"no password", remote(), "SYSDBA", QString(),
            QStringLiteral("Nenhuma senha foi encontrada para o usuário SYSDBA, e o servidor Firebird exige "
                           "uma. A senha vem da variável ISC_PASSWORD ou do cofre de credenciais do sistema, "
                           "onde corrigir-receitas --gravar-senha a grava."),
            QStringLiteral("Your user name and password are not defined")},
        {"no rights", remote(), "SEM_DIREITOS", "sem-direitos-1",
            kPrefixoErro
                + QStringLiteral(
                    "O usuário do banco não tem direito de acesso à tabela CAB_RECEITAOFTALMOLOGICA"),
            QStringLiteral("no permission for ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BatchOptions options = batchOptions(c.password);
        options.extra.insert(QStringLiteral("ISC_USER"), c.user);
        QProcess batch;
        startBatch(batch, home, {"--origem", origem(), "--destino", c.destination, "--json"}, options);
        ASSERT_TRUE(batch.waitForFinished(60000));
        EXPECT_EQ(batch.exitCode(), 1);
        const QString errors = QString::fromUtf8(batch.readAllStandardError());
        // The cause alone: no counter line, no warning before or after it.
        EXPECT_TRUE(errors.startsWith(QStringLiteral("Erro: ") + c.explanation)) << errors.toStdString();
        const qsizetype label = errors.indexOf(kEngineTextLabel);
        EXPECT_GT(label, 0) << errors.toStdString();
        EXPECT_GT(errors.indexOf(c.engineText, label), label) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("Registro"))) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("Aviso"))) << errors.toStdString();
        // The object's reason is the same, in Portuguese first.
        const QString reason = QJsonDocument::fromJson(batch.readAllStandardOutput())
                                   .object()[QStringLiteral("erro")]
                                   .toString();
        EXPECT_TRUE(errors.contains(reason)) << reason.toStdString();
        EXPECT_FALSE(reason.startsWith(QStringLiteral("I/O error"))) << reason.toStdString();
    }
    EXPECT_EQ(headers(), summary.destinationRows);
}

// Two runs at once through a server, or any program that holds a row the run must delete: the
// run waits for it as long as every write does, then names the prescription and its record.
TEST_F(ServerRunTest, ARowHeldByAnotherConnectionNamesThePrescriptionAndWhatToDo)
{
    writeStore(300);
    const int held = 5;
    const qint32 number = orphanPrescriptionNumber(origem(), held);
    TIBDatabase other;
    other.DatabaseName = remote();
    other.Password = serverPassword();
    other.Open();
    TIBQuery hold(&other);
    hold.SQL
        = {QStringLiteral("update CAB_RECEITAOFTALMOLOGICA set TRATAMENTO = TRATAMENTO where NUMRECEITA = %1")
                .arg(number)};
    hold.ExecSQL();  // and neither committed nor rolled back while the run goes

    const BatchResult r
        = runBatch(home, {"--origem", origem(), "--destino", remote()}, batchOptions(serverPassword()));
    other.DefaultTransaction()->Rollback();
    other.Close();
    EXPECT_EQ(r.exitCode, 1);
    const QRegularExpression explained(
        QStringLiteral(
            "^Erro: Ocorreu um erro durante a correção! Motivo: A receita %1 \\(cliente \\d{8}, médico "
            "\\d{8}, "
            "data \\d\\d/\\d\\d/\\d{4}\\), registro %2 de %3, está presa por outro programa: .* Nada foi "
            "removido. Feche o outro programa, ou espere que ele termine .*, e rode de novo.\\nMensagem do "
            "Firebird: ")
            .arg(number)
            .arg(held)
            .arg(summary.orphans),
        QRegularExpression::MultilineOption);
    EXPECT_TRUE(explained.match(r.errors).hasMatch()) << r.errors.toStdString();
    EXPECT_EQ(headers(), summary.destinationRows);
}
