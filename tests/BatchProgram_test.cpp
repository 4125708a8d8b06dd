// corrigir-receitas end to end: the real program on demonstration data.

#include "correction/OrphanPrescriptions.h"
#include "correction/PrescriptionKey.h"
#include "correction/ReceitasController.h"
#include "platform/dbf/TQuery.h"
#include "support/DestinationDatabase.h"
#include "tools/demo/DemoStore.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Result {
    int exitCode;
    QString output;
    QString errors;
};

Result runBatch(const QStringList& arguments, const QString& password = QStringLiteral("segredo-de-teste"),
    const QString& deleteBatch = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!deleteBatch.isEmpty())
        environment.insert(QStringLiteral("RECEITAS_DELETE_BATCH"), deleteBatch);
    environment.insert(QStringLiteral("ISC_PASSWORD"), password);
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // The runs' restore files go to a scratch data folder, not the user's.
    static QTemporaryDir dataHome;
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(CORRIGIR_RECEITAS_PATH), arguments);
    process.waitForFinished(120000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError())};
}

class BatchProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DemoStoreOptions options;
        options.prescriptions = 300;
        summary = writeDemoStore(origem(), destino(), options);
        ASSERT_GT(summary.orphans, 0);
    }
    QString origem() const { return dir.filePath(QStringLiteral("origem")); }
    QString destino() const { return dir.filePath(QStringLiteral("DESTINO.FB")); }

    QTemporaryDir dir;
    DemoStoreSummary summary;
};

}  // namespace

TEST_F(BatchProgramTest, SimulatesThenCorrectsAndReportsTheCount)
{
    const QString count = QStringLiteral("removidas: %1\n").arg(summary.orphans);

    Result simulated = runBatch({"--origem", origem(), "--destino", destino(), "--simular"});
    EXPECT_EQ(simulated.exitCode, 0) << simulated.errors.toStdString();
    EXPECT_TRUE(simulated.output.contains(count)) << simulated.output.toStdString();
    EXPECT_EQ(prescriptionHeaderCount(destino()), summary.prescriptions);

    Result real = runBatch({"--origem", origem(), "--destino", destino()});
    EXPECT_EQ(real.exitCode, 0) << real.errors.toStdString();
    EXPECT_TRUE(real.output.contains(count)) << real.output.toStdString();
    EXPECT_TRUE(real.output.contains(QStringLiteral("encontrados na origem: %1\n").arg(summary.orphans)));
    EXPECT_TRUE(real.output.contains(QStringLiteral("sem linha correspondente no destino: 0\n")));
    EXPECT_TRUE(
        real.output.contains(QStringLiteral("Correção concluída com sucesso!\nArquivo de restauração: ")))
        << real.output.toStdString();
    EXPECT_TRUE(real.output.contains(QStringLiteral("Corrigindo Receitas Oftalmológicas - Registro")));
    EXPECT_TRUE(real.output.contains(QStringLiteral("Página de código de FTMOD01.DBF: ")))
        << real.output.toStdString();
    EXPECT_TRUE(
        real.output.contains(QStringLiteral("Registros ignorados (texto fora do Windows-1252): 0\n")));
    EXPECT_FALSE((real.output + real.errors).contains(QStringLiteral("segredo-de-teste")));
    EXPECT_EQ(prescriptionHeaderCount(destino()), summary.prescriptions - summary.orphans);

    // The orphans are still in the source, but their rows are gone: all of them are unmatched now.
    Result again = runBatch({"--origem", origem(), "--destino", destino()});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.output.contains(QStringLiteral("removidas: 0\n")));
    EXPECT_TRUE(again.output.contains(
        QStringLiteral("sem linha correspondente no destino: %1\n").arg(summary.orphans)));
    EXPECT_TRUE(
        again.errors.contains(QStringLiteral("Atenção: %1 de %1 registros órfãos").arg(summary.orphans)))
        << again.errors.toStdString();
}

TEST_F(BatchProgramTest, ExitStatusTellsFailureFromBadArguments)
{
    QFile notADatabase(dir.filePath(QStringLiteral("TEXTO.FB")));
    ASSERT_TRUE(notADatabase.open(QIODevice::WriteOnly));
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
        {"source without tables", {"--origem", dir.path(), "--destino", destino()}, 1,
            QStringLiteral("Ocorreu um erro durante a correção! Motivo: ")},
        {"no destination", {"--origem", origem()}, 2, QStringLiteral("--destino")},
        {"unknown code page", {"--origem", origem(), "--destino", destino(), "--pagina-codigo", "437"}, 2,
            QStringLiteral("Página de código inválida: 437")},
        {"unknown option", {"--origem", origem(), "--destino", destino(), "--depressa"}, 2,
            QStringLiteral("depressa")},
    };
    for (const auto& c : cases) {
        const Result r = runBatch(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(c.fragment)) << c.name << ": " << r.errors.toStdString();
    }
    EXPECT_EQ(prescriptionHeaderCount(destino()), summary.prescriptions);
    EXPECT_FALSE(QFile::exists(dir.filePath("FALTA.FB")));

    const Result help = runBatch({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.contains(QStringLiteral("--simular"))) << help.output.toStdString();
}

TEST_F(BatchProgramTest, ADestinationHeldOpenByAnotherProgramIsRefused)
{
    TIBDatabase holder;  // this process holds the file in embedded mode
    holder.DatabaseName = destino();
    holder.Open();
    const Result r = runBatch({"--origem", origem(), "--destino", destino()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("Database already opened with engine instance")))
        << r.errors.toStdString();
}

// The counter lines are thinned out on the output; the last one of a failed run is still the
// record it stopped at, whether its deletes went one by one or in batches.
TEST_F(BatchProgramTest, TheLastCounterLineOfAFailedRunIsTheFailingRecords)
{
    const int failing = 37;
    TQuery source;
    source.DatabaseName = origem();
    source.SQL = {QString::fromLatin1(kOrphanPrescriptionsStatement)};
    source.Open();
    for (int i = 1; i < failing; ++i)
        source.Next();
    const qint32 refused = keyOfRecord(currentSourceRecord(source)).vNumReceita;
    {
        TIBDatabase db;
        db.DatabaseName = destino();
        db.Open();
        TIBQuery ddl(&db);
        for (const QString& sql : {QStringLiteral("create exception EX_BLOQUEADA 'Receita bloqueada'"),
                 QStringLiteral("create trigger BLOQUEIA for CAB_RECEITAOFTALMOLOGICA before delete as begin "
                                "if (old.NUMRECEITA = %1) then exception EX_BLOQUEADA; end")
                     .arg(refused)}) {
            ddl.SQL = {sql};
            ddl.ExecSQL();
            db.DefaultTransaction()->Commit();
        }
        db.Close();
    }
    for (const char* records : {"1", "0"}) {
        SCOPED_TRACE(records);
        const Result run = runBatch({"--origem", origem(), "--destino", destino()},
            QStringLiteral("segredo-de-teste"), QString::fromLatin1(records));
        EXPECT_NE(run.exitCode, 0);
        const QString prefix
            = counterLine(1, summary.orphans).chopped(QStringLiteral("1 de %1").arg(summary.orphans).size());
        const qsizetype last = run.output.lastIndexOf(prefix);
        ASSERT_GE(last, 0) << run.output.toStdString();
        EXPECT_TRUE(
            run.output.mid(last).startsWith(counterLine(failing, summary.orphans) + QStringLiteral(" (")))
            << run.output.toStdString();
    }
}
