// corrigir-receitas end to end: the real program on demonstration data.

#include "correction/ReceitasController.h"
#include "support/DestinationDatabase.h"
#include "support/ScratchHome.h"
#include "tools/demo/DemoStore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Fixture for end-to-end runs of the batch program: gtest builds it anew for each test, so every
// test gets its own temporary folder with a demo source folder and destination database, its own
// ScratchHome, and the counts the demo writer reported.
class BatchProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DemoStoreOptions options;
        options.prescriptions = 300;
        // Every test reads summary.prescriptions and summary.orphans as the truth to compare the
        // program's output and the destination's header count against.
        summary = writeDemoStore(origem(), destino(), options);
        // With no orphans the simulate, correct and restore checks would compare zeros and prove
        // nothing, so the fixture stops here instead.
        ASSERT_GT(summary.orphans, 0);
    }
    QString origem() const { return dir.filePath(QStringLiteral("origem")); }
    // The destination's base name is what the JSON report gives as the store: "DESTINO", as
    // checked in the JSON test.
    QString destino() const { return dir.filePath(QStringLiteral("DESTINO.FB")); }

    // Every run gets the password through ISC_PASSWORD and a C locale; the caller's extra entries
    // are inserted last, so they replace these defaults where the names match.
    BatchResult runBatch(const QStringList& arguments,
        const QString& password = QStringLiteral("segredo-de-teste"), const QProcessEnvironment& extra = {},
        const QString& workingDirectory = {})
    {
        BatchOptions options;
        options.workingDirectory = workingDirectory;
        options.extra.insert(QStringLiteral("ISC_PASSWORD"), password);
        // The program speaks Portuguese whatever the locale.
        options.extra.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        options.extra.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        options.extra.insert(QStringLiteral("LANGUAGE"), QString());
        // Inserting over the defaults, not beside them, is what lets the credential test replace
        // PATH and clear the display variables.
        for (const QString& name : extra.keys())
            options.extra.insert(name, extra.value(name));
        // Qualified because, inside this member, an unqualified runBatch would find the member
        // itself and not the free function with the ScratchHome parameter.
        return ::runBatch(home, arguments, options);
    }

    // Holds origem and DESTINO.FB; the fixture's SetUp and each test's extra files all live here.
    QTemporaryDir dir;
    ScratchHome home;
    DemoStoreSummary summary;
};

}  // namespace

// One simulation, one correction and one repeat on the same data: the simulation must leave the
// destination whole, the correction must remove exactly the orphans, and the repeat must find none
// of them left.
TEST_F(BatchProgramTest, SimulatesThenCorrectsAndReportsTheCount)
{
    // With 12 orphans this is "removidas: 12\n"; it is used only on the real run, whose line must
    // report the same number the demo writer made.
    const QString count = QStringLiteral("removidas: %1\n").arg(summary.orphans);

    BatchResult simulated = runBatch({"--origem", origem(), "--destino", destino(), "--simular"});
    EXPECT_EQ(simulated.exitCode, 0) << simulated.errors.toStdString();
    EXPECT_TRUE(simulated.output.contains(QStringLiteral("que seriam removidas: %1\n").arg(summary.orphans)))
        << simulated.output.toStdString();
    // Still every prescription: --simular counted the rows without deleting any.
    EXPECT_EQ(prescriptionHeaderCount(destino()), summary.prescriptions);

    BatchResult real = runBatch({"--origem", origem(), "--destino", destino()});
    EXPECT_EQ(real.exitCode, 0) << real.errors.toStdString();
    EXPECT_TRUE(real.output.contains(count)) << real.output.toStdString();
    EXPECT_TRUE(real.output.contains(QStringLiteral("encontrados na origem: %1\n").arg(summary.orphans)));
    EXPECT_TRUE(real.output.contains(QStringLiteral("sem linha correspondente no destino: 0\n")));
    EXPECT_TRUE(
        real.output.contains(QStringLiteral("Correção concluída com sucesso!\nArquivo de restauração: ")))
        << real.output.toStdString();
    // Off a terminal the progress goes to standard error: the output holds the result alone.
    EXPECT_TRUE(real.errors.contains(QStringLiteral("Corrigindo Receitas Oftalmológicas - Registro")));
    // "Registro " with a trailing space matches counter lines only; the summary line "Registros
    // ignorados" has an s there and is expected on the output.
    EXPECT_FALSE(real.output.contains(QStringLiteral("Registro ")));
    EXPECT_TRUE(real.output.contains(QStringLiteral("Página de código de FTMOD01.DBF: ")))
        << real.output.toStdString();
    EXPECT_TRUE(
        real.output.contains(QStringLiteral("Registros ignorados (texto fora do Windows-1252): 0\n")));
    // The password given in the environment must never be echoed, on either stream.
    EXPECT_FALSE((real.output + real.errors).contains(QStringLiteral("segredo-de-teste")));
    // For example 300 headers with 12 orphans leave 288.
    EXPECT_EQ(prescriptionHeaderCount(destino()), summary.prescriptions - summary.orphans);

    // The orphans are still in the source, but their rows are gone: all of them are unmatched now.
    // A status of its own: nothing matched, so this is no correction (already corrected, or
    // another store's folder), though nothing failed either.
    BatchResult again = runBatch({"--origem", origem(), "--destino", destino()});
    // Status 6 sets this case apart from success (0) and from the failure statuses the other tests
    // expect.
    EXPECT_EQ(again.exitCode, 6);
    EXPECT_TRUE(again.output.contains(QStringLiteral("removidas: 0\n")));
    EXPECT_TRUE(again.output.contains(
        QStringLiteral("sem linha correspondente no destino: %1\n").arg(summary.orphans)));
    // Both numbers are the orphan count: every orphan in the source lacked its row.
    EXPECT_TRUE(
        again.errors.contains(QStringLiteral("Atenção: %1 de %1 registros órfãos").arg(summary.orphans)))
        << again.errors.toStdString();
}

// A retention that is no whole number of days in range stops the run before anything is opened
// (here a destination that does not exist is never reached), naming the key, the file and the range.
TEST_F(BatchProgramTest, AnInvalidRetentionStopsTheRunBeforeItOpensAnything)
{
    QTemporaryDir config;
    const QString settingsFile = config.filePath(QStringLiteral("Otica/CorrecaoReceitas.conf"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsFile).absolutePath()));
    QProcessEnvironment extra;
    // The program looks for its settings under XDG_CONFIG_HOME, so the test points it at a folder
    // of its own.
    extra.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // One value that is not a number at all and one that fits a 32-bit int but lies far above
    // 36500.
    for (const char* value : {"30 dias", "2147483647"}) {
        QFile file(settingsFile);
        // Truncate makes the second value replace the first instead of adding a second key.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[restauracao]\ndias=") + value + "\n");
        file.close();
        // The destination does not exist: opening it would fail with status 1 as in the next test,
        // so status 2 shows the settings were refused first.
        const BatchResult r
            = runBatch({"--origem", origem(), "--destino", dir.filePath(QStringLiteral("FALTA.FB"))},
                QStringLiteral("segredo-de-teste"), extra);
        EXPECT_EQ(r.exitCode, 2) << value << ": " << r.errors.toStdString();
        EXPECT_TRUE(
            r.errors.contains(QStringLiteral("restauracao/dias: \"%1\"").arg(QString::fromUtf8(value)))
            && r.errors.contains(settingsFile) && r.errors.contains(QStringLiteral("de 0 a 36500")))
            << r.errors.toStdString();
    }
    // The refused runs did not create the missing destination either.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("FALTA.FB"))));
}

// Status 1 means a run that failed after its command line was accepted, status 2 a command line
// refused; --help succeeds with status 0, and neither help nor refusals carry English text.
TEST_F(BatchProgramTest, ExitStatusTellsFailureFromBadArguments)
{
    QFile notADatabase(dir.filePath(QStringLiteral("TEXTO.FB")));
    ASSERT_TRUE(notADatabase.open(QIODevice::WriteOnly));
    // A file that exists but is no database, so the failure comes from opening it, not from
    // finding it.
    notADatabase.write(QByteArray(3000, 'x'));
    notADatabase.close();

    const struct {
        const char* name;
        QStringList arguments;
        int exitCode;
        QString fragment;
    } cases[] = {
        {"missing destination", {"--origem", origem(), "--destino", dir.filePath("FALTA.FB")}, 1,
            QStringLiteral("No such file or directory")},
        {"not a database", {"--origem", origem(), "--destino", notADatabase.fileName()}, 1,
            QStringLiteral("TEXTO.FB")},
        {"no destination", {"--origem", origem()}, 2, QStringLiteral("--destino")},
        {"unknown code page", {"--origem", origem(), "--destino", destino(), "--pagina-codigo", "437"}, 2,
            QStringLiteral("Página de código inválida: 437")},
        {"unknown option", {"--origem", origem(), "--destino", destino(), "--depressa"}, 2,
            QStringLiteral("Opção desconhecida: --depressa\nUse --help para ver as opções.\n")},
        {"option of another command", {"--gravar-senha", "--silencioso"}, 2,
            QStringLiteral("A opção --silencioso não se aplica a --gravar-senha")},
    };
    for (const auto& c : cases) {
        const BatchResult r = runBatch(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(c.fragment)) << c.name << ": " << r.errors.toStdString();
    }
    // Every refused or failed case left the destination as the fixture wrote it.
    EXPECT_EQ(prescriptionHeaderCount(destino()), summary.prescriptions);
    EXPECT_FALSE(QFile::exists(dir.filePath("FALTA.FB")));

    const BatchResult help = runBatch({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.startsWith(QStringLiteral("Uso: corrigir-receitas")))
        << help.output.toStdString();
    EXPECT_TRUE(help.output.contains(QStringLiteral("Status de saída:")));
    // These English words would reveal built-in help or error text that escaped translation.
    for (const BatchResult& r : {help, runBatch({"--depressa"})})
        for (const char* english : {"Usage", "[options]", "Unknown option", "Displays"})
            EXPECT_FALSE((r.output + r.errors).contains(QLatin1String(english))) << english;
}

// A source that is not there ends with a status of the source's own (3 to 5), the roll-back's
// message, and nothing changed.
TEST_F(BatchProgramTest, ASourceErrorHasAStatusOfItsOwn)
{
    // The first folder exists but holds no source tables, only origem and the database; the second
    // does not exist at all.
    for (const QString& folder : {dir.path(), dir.filePath(QStringLiteral("falta"))}) {
        const BatchResult r = runBatch({"--origem", folder, "--destino", destino()});
        EXPECT_GE(r.exitCode, 3) << r.errors.toStdString();
        EXPECT_LE(r.exitCode, 5) << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("Erro: Ocorreu um erro durante a correção! Motivo: ")))
            << r.errors.toStdString();
    }
    // The rolled-back runs deleted nothing.
    EXPECT_EQ(prescriptionHeaderCount(destino()), summary.prescriptions);
}

TEST_F(BatchProgramTest, JsonIsTheOnlyOutputAndReadsBack)
{
    const BatchResult run = runBatch({"--origem", origem(), "--destino", destino(), "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // A single newline: the whole report is one line of JSON, with nothing else on the output.
    EXPECT_EQ(run.output.count(u'\n'), 1) << run.output.toStdString();
    QJsonParseError parseError;
    const QJsonObject report = QJsonDocument::fromJson(run.output.toUtf8(), &parseError).object();
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << run.output.toStdString();
    // The fifteen keys are exactly those read below, so a key added to or dropped from the report
    // fails here.
    EXPECT_EQ(report.keys().size(), 15) << run.output.toStdString();
    EXPECT_EQ(report[QStringLiteral("loja")].toString(), QStringLiteral("DESTINO"));
    EXPECT_EQ(report[QStringLiteral("origem")].toString(), origem());
    EXPECT_EQ(report[QStringLiteral("destino")].toString(), destino());
    EXPECT_TRUE(report[QStringLiteral("paginas_codigo")].toObject().contains(QStringLiteral("FTMOD01.DBF")))
        << run.output.toStdString();
    EXPECT_EQ(report[QStringLiteral("orfaos_encontrados")].toInteger(), summary.orphans);
    EXPECT_EQ(report[QStringLiteral("ignorados")].toInteger(), 0);
    EXPECT_EQ(report[QStringLiteral("removidas")].toInteger(), summary.orphans);
    EXPECT_EQ(report[QStringLiteral("sem_correspondencia")].toInteger(), 0);
    EXPECT_TRUE(QFile::exists(report[QStringLiteral("arquivo_restauracao")].toString()));
    EXPECT_FALSE(report[QStringLiteral("simulacao")].toBool());
    // The default of true makes a missing key fail as well as a wrong value; the same holds for
    // the -1 defaults below.
    EXPECT_FALSE(report[QStringLiteral("interrompida")].toBool(true));
    // Only the orphan records are walked, so with no failure the walk covers all of them.
    EXPECT_EQ(report[QStringLiteral("registros_percorridos")].toInteger(), summary.orphans);
    EXPECT_GE(report[QStringLiteral("duracao_s")].toDouble(-1), 0);
    EXPECT_EQ(report[QStringLiteral("status_saida")].toInt(-1), 0);
    EXPECT_TRUE(report[QStringLiteral("erro")].isNull());
    // With --json the human message moves to standard error, keeping the output parseable.
    EXPECT_TRUE(run.errors.contains(QStringLiteral("Correção concluída com sucesso!")));

    // A failed run still gives its object; --silencioso leaves only the error on standard error.
    const BatchResult failed = runBatch({"--origem", dir.filePath(QStringLiteral("falta")), "--destino",
        destino(), "--json", "--silencioso"});
    const QJsonObject failure = QJsonDocument::fromJson(failed.output.toUtf8()).object();
    EXPECT_EQ(failure[QStringLiteral("status_saida")].toInt(-1), failed.exitCode);
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_FALSE(failure[QStringLiteral("erro")].toString().isEmpty()) << failed.output.toStdString();
    // The reason appears without the generic "Ocorreu um erro" preface that text mode prints
    // before it.
    EXPECT_FALSE(failure[QStringLiteral("erro")].toString().startsWith(QStringLiteral("Ocorreu")));
    EXPECT_EQ(failure[QStringLiteral("removidas")].toInteger(-1), 0);
    // Null rather than 0: a count that was never taken is not reported as zero.
    EXPECT_TRUE(failure[QStringLiteral("orfaos_encontrados")].isNull()) << "the source was never read";
    EXPECT_TRUE(failure[QStringLiteral("arquivo_restauracao")].isNull());
    // One line only, the error, since --silencioso drops the progress and the success messages.
    EXPECT_EQ(failed.errors.count(u'\n'), 1) << failed.errors.toStdString();
    EXPECT_TRUE(failed.errors.startsWith(QStringLiteral("Erro: "))) << failed.errors.toStdString();
}

// Without a desktop login there is no credential service: the program says so and what to use
// instead, before it asks for anything.
TEST_F(BatchProgramTest, StorePasswordWithoutASessionBusSaysWhatToDoInstead)
{
    QTemporaryDir tools;
    // A secret-tool that always fails, placed first on PATH so it is found before any installed
    // one.
    QFile secretTool(QDir(tools.path()).filePath(QStringLiteral("secret-tool")));
    ASSERT_TRUE(secretTool.open(QIODevice::WriteOnly));
    secretTool.write("#!/bin/sh\nexit 1\n");
    secretTool.close();
    // Owner read and execute are enough for the shell to run the script.
    secretTool.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    QProcessEnvironment session;
    session.insert(QStringLiteral("PATH"), tools.path() + u':' + qEnvironmentVariable("PATH"));
    // With the session bus address and both display variables cleared, the program has no desktop
    // session to reach.
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"})
        session.insert(QLatin1String(name), QString());

    const BatchResult r = runBatch({"--gravar-senha"}, QString(), session);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("D-Bus"))) << r.errors.toStdString();
    EXPECT_TRUE(r.errors.contains(QStringLiteral("ISC_PASSWORD"))) << r.errors.toStdString();
    EXPECT_FALSE(r.errors.contains(QStringLiteral("Senha do usuário"))) << "nothing is asked";

    // The JSON answer names the user taken from ISC_USER, even though nothing was stored.
    session.insert(QStringLiteral("ISC_USER"), QStringLiteral("CAIXA"));
    const BatchResult json = runBatch({"--gravar-senha", "--json"}, QString(), session);
    EXPECT_EQ(json.exitCode, 1);
    const QJsonObject answer = QJsonDocument::fromJson(json.output.toUtf8()).object();
    EXPECT_EQ(answer[QStringLiteral("usuario")].toString(), QStringLiteral("CAIXA"))
        << json.output.toStdString();
    EXPECT_FALSE(answer[QStringLiteral("senha_gravada")].toBool(true));
    EXPECT_EQ(answer[QStringLiteral("status_saida")].toInt(), 1);
    EXPECT_TRUE(answer[QStringLiteral("erro")].toString().contains(QStringLiteral("D-Bus")));
}

// Every command gives its object with --json, a refused command line too; every path in them
// is absolute, also when the command line gave relative ones.
TEST_F(BatchProgramTest, EveryCommandAnswersInJsonWithAbsolutePaths)
{
    // Checks that each answer is one line of valid JSON and returns the object, which is empty if
    // parsing failed.
    const auto object = [](const BatchResult& r) {
        EXPECT_EQ(r.output.count(u'\n'), 1) << r.output.toStdString();
        QJsonParseError parseError;
        const QJsonObject read = QJsonDocument::fromJson(r.output.toUtf8(), &parseError).object();
        EXPECT_EQ(parseError.error, QJsonParseError::NoError) << r.output.toStdString();
        return read;
    };
    const QString password = QStringLiteral("segredo-de-teste");

    // A refused command line answers with exactly two keys, and the relative --origem is never
    // reached.
    const BatchResult refused = runBatch({"--origem", "origem", "--json", "--depressa"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(object(refused),
        (QJsonObject {{"status_saida", 2}, {"erro", QStringLiteral("Opção desconhecida: --depressa")}}));

    // Relative paths resolved against dir.path() must come back as the same absolute paths the
    // fixture builds.
    const QJsonObject run = object(
        runBatch({"--origem", "origem", "--destino", "DESTINO.FB", "--json"}, password, {}, dir.path()));
    EXPECT_EQ(run[QStringLiteral("origem")].toString(), origem());
    EXPECT_EQ(run[QStringLiteral("destino")].toString(), destino());
    const QString restoreFile = run[QStringLiteral("arquivo_restauracao")].toString();
    EXPECT_TRUE(QFileInfo(restoreFile).isAbsolute()) << restoreFile.toStdString();

    const BatchResult listing = runBatch({"--listar-restauracoes", "--json"});
    EXPECT_EQ(listing.exitCode, 0);
    const QJsonObject listed = object(listing);
    EXPECT_EQ(listed[QStringLiteral("pasta")].toString(), QFileInfo(restoreFile).absolutePath());
    const QJsonArray files = listed[QStringLiteral("arquivos")].toArray();
    // Exactly one restore file: the correction above is the only run of this test that wrote one.
    ASSERT_EQ(files.size(), 1) << listing.output.toStdString();
    EXPECT_EQ(files[0][QStringLiteral("arquivo")].toString(), restoreFile);
    EXPECT_EQ(files[0][QStringLiteral("loja")].toString(), destino());
    EXPECT_EQ(files[0][QStringLiteral("linhas")].toInteger(), summary.orphans);
    EXPECT_FALSE(files[0][QStringLiteral("provisorio")].toBool(true));
    EXPECT_TRUE(QDateTime::fromString(files[0][QStringLiteral("data")].toString(), Qt::ISODate).isValid());
    // The text listing names the file by its whole path as well.
    EXPECT_TRUE(runBatch({"--listar-restauracoes"}).output.contains(restoreFile));

    // Simulation first: it must not use up the file, since the real restore after it still reports
    // every row.
    for (const bool simulate : {true, false}) {
        QStringList arguments {"--restaurar", restoreFile, "--destino", "DESTINO.FB", "--json"};
        if (simulate)
            arguments << "--simular";
        const BatchResult restored = runBatch(arguments, password, {}, dir.path());
        EXPECT_EQ(restored.exitCode, 0) << restored.errors.toStdString();
        EXPECT_EQ(object(restored),
            (QJsonObject {{"arquivo", restoreFile}, {"destino", destino()}, {"simulacao", simulate},
                {"linhas", summary.orphans}, {"nada_a_restaurar", false}, {"status_saida", 0},
                {"erro", QJsonValue()}}));
    }
    // The restore brought back every removed header.
    EXPECT_EQ(prescriptionHeaderCount(destino()), summary.prescriptions);
    // The same file a second time is refused with status 1, its rows being back already.
    const BatchResult again = runBatch({"--restaurar", restoreFile, "--destino", destino(), "--json"});
    EXPECT_EQ(again.exitCode, 1);
    const QJsonObject refusedRestore = object(again);
    EXPECT_EQ(refusedRestore[QStringLiteral("status_saida")].toInt(), 1);
    EXPECT_TRUE(
        refusedRestore[QStringLiteral("erro")].toString().contains(QStringLiteral("Nada foi restaurado")))
        << again.output.toStdString();
}

TEST_F(BatchProgramTest, ADestinationHeldOpenByAnotherProgramIsRefused)
{
    TIBDatabase holder;  // this process holds the file in embedded mode
    holder.DatabaseName = destino();
    holder.Open();
    // The destination is already open in this process, so the program must refuse it with status 1
    // and the engine's message.
    const BatchResult r = runBatch({"--origem", origem(), "--destino", destino()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("Database already opened with engine instance")))
        << r.errors.toStdString();
}

// The counter lines are thinned out on the output; the last one of a failed run is still the
// record it stopped at, whether its deletes went one by one or in batches.
TEST_F(BatchProgramTest, TheLastCounterLineOfAFailedRunIsTheFailingRecords)
{
    const int failing = 37;
    // The prescription number of the 37th orphan the source yields, the record whose delete the
    // trigger will refuse.
    const qint32 refused = orphanPrescriptionNumber(origem(), failing);
    {
        TIBDatabase db;
        db.DatabaseName = destino();
        db.Open();
        // Each statement is committed on its own, the exception before the trigger that raises it.
        TIBQuery ddl(&db);
        for (const QString& sql : {QStringLiteral("create exception EX_BLOQUEADA 'Receita bloqueada'"),
                 QStringLiteral("create trigger BLOQUEIA for CAB_RECEITAOFTALMOLOGICA before delete as begin "
                                "if (old.NUMRECEITA = %1) then exception EX_BLOQUEADA; end")
                     .arg(refused)}) {
            ddl.SQL = {sql};
            ddl.ExecSQL();
            db.DefaultTransaction()->Commit();
        }
        // Closed before the runs, since a destination held open is refused, as the previous test
        // shows.
        db.Close();
    }
    // Batches of 1 and of 64: with 64 the 37th record falls inside the first batch, yet the last
    // counter line must still name it. The second pass expects the same line, so the failed first
    // pass must have left every orphan in place.
    for (const char* records : {"1", "64"}) {
        SCOPED_TRACE(records);
        QProcessEnvironment batch;
        batch.insert(QStringLiteral("RECEITAS_DELETE_BATCH"), QString::fromLatin1(records));
        const BatchResult run = runBatch(
            {"--origem", origem(), "--destino", destino()}, QStringLiteral("segredo-de-teste"), batch);
        EXPECT_NE(run.exitCode, 0);
        // The text shared by every counter line: counterLine(1, 12) minus its last seven
        // characters, "1 de 12".
        const QString prefix
            = counterLine(1, summary.orphans).chopped(QStringLiteral("1 de %1").arg(summary.orphans).size());
        // Off a terminal the counter lines go to standard error.
        const qsizetype last = run.errors.lastIndexOf(prefix);
        ASSERT_GE(last, 0) << run.errors.toStdString();
        // The last counter line must be the failing record's, followed by " (".
        EXPECT_TRUE(
            run.errors.mid(last).startsWith(counterLine(failing, summary.orphans) + QStringLiteral(" (")))
            << run.errors.toStdString();
    }
}
