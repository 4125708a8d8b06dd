// The restore file: a run keeps every row it deletes, and --restaurar puts them back exactly.

#include "correction/ClassesConversaoController.h"
#include "correction/RestoreCapture.h"
#include "correction/RestoreFile.h"
#include "correction/RestoreReplay.h"
#include "platform/Error.h"
#include "support/DestinationDatabase.h"
#include "testing/DbfWriter.h"
#include "testing/RecordingMessageBoxes.h"
#include "testing/ScopedState.h"
#include "tools/demo/DemoStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Every column the file must carry, beside the five the run compares: the text is exact
// only if each of these reads back to the same stored value.
const char* const kExtraColumns[] = {
    "alter table CAB_RECEITAOFTALMOLOGICA add OBS varchar(200)",
    "alter table CAB_RECEITAOFTALMOLOGICA add SIGLA char(5)",
    "alter table CAB_RECEITAOFTALMOLOGICA add VALOR numeric(15,2)",
    "alter table CAB_RECEITAOFTALMOLOGICA add GRANDE numeric(18,4)",
    "alter table CAB_RECEITAOFTALMOLOGICA add TAXA double precision",
    "alter table CAB_RECEITAOFTALMOLOGICA add MOMENTO timestamp",
    "alter table CAB_RECEITAOFTALMOLOGICA add HORA time",
    "alter table CAB_RECEITAOFTALMOLOGICA add ATIVO boolean",
    "alter table CAB_RECEITAOFTALMOLOGICA add QTD smallint",
    "alter table CAB_RECEITAOFTALMOLOGICA add DOBRO computed by (NUMRECEITA * 2)",
};

const QString kTreatment = QStringLiteral("Lente D'Água “multifocal” € ção");

// Each run record by record, and with its deletes in the batches the run chooses.
class RestoreFileTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        for (const char* sql : kExtraColumns)
            destination.exec(QString::fromUtf8(sql));
        // Row 1: every kind of value; row 2: the empty date and NULLs; row 3 keeps its client.
        destination.exec(QStringLiteral(
            "insert into CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, CODCLIENTE, CODMEDICO, DATARECEITA, "
            "TRATAMENTO, OBS, "
            "SIGLA, VALOR, GRANDE, TAXA, MOMENTO, HORA, ATIVO, QTD) values (1, '00000001', '00000007', "
            "'2009-03-05', '%1', "
            "'linha 1' || ascii_char(10) || 'linha 2; -- não é comentário ''x''', 'AB', 1234.57, "
            "-99999999999999.9999, 0.30000000000000004, '2009-03-05 10:20:30.1234', '23:59:59.9999', true, "
            "-5)")
                             .arg(QString(kTreatment).replace(QStringLiteral("'"), QStringLiteral("''"))));
        destination.exec(
            QStringLiteral("insert into CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, CODCLIENTE, CODMEDICO, "
                           "DATARECEITA, TRATAMENTO) values (2, '00000002', '00000000', '1899-12-30', '')"));
        destination.insertPrescription(3, QStringLiteral("00000003"), QStringLiteral("00000001"),
            QDate(2010, 1, 1), QStringLiteral("x"));
        DbfWriteOptions options;
        options.codePageMark = 0x03;
        options.codePage = "windows-1252";
        DbfWriter mod(source.filePath(QStringLiteral("FTMOD01.DBF")),
            {{QStringLiteral("COD_GER"), 'C', 8}, {QStringLiteral("FT01CLI"), 'C', 10},
                {QStringLiteral("COD_VEN"), 'C', 12}, {QStringLiteral("FT01ULTBA"), 'D'},
                {QStringLiteral("FT01LEN"), 'C', 80}},
            options);
        mod.addRow({"1", "1", "7", "20090305", kTreatment});
        mod.addRow({"2", "2", "", "", ""});
        mod.addRow({"3", "3", "1", "20100101", "x"});
        mod.finish();
        DbfWriter cli(
            source.filePath(QStringLiteral("FTCLI01.DBF")), {{QStringLiteral("COD_CLI"), 'C', 10}}, options);
        cli.addRow({"3"});
        cli.finish();
    }

    // The table column by column, every value in a form that shows any difference.
    QStringList table()
    {
        return tableAt(destination.path(),
            QStringLiteral("NUMRECEITA, CODCLIENTE, CODMEDICO, cast(DATARECEITA as varchar(20)) D, "
                           "TRATAMENTO, OBS, '[' || SIGLA || ']' S, cast(VALOR as varchar(40)) V, "
                           "cast(GRANDE as varchar(40)) G, TAXA, cast(MOMENTO as varchar(40)) M, "
                           "cast(HORA as varchar(40)) H, cast(ATIVO as varchar(5)) A, QTD, DOBRO"));
    }

    static QStringList tableAt(const QString& path, const QString& columnList)
    {
        TIBDatabase reader;
        reader.DatabaseName = path;
        reader.Open();
        TIBQuery q(&reader);
        q.SQL
            = {QStringLiteral("select %1 from CAB_RECEITAOFTALMOLOGICA order by NUMRECEITA").arg(columnList)};
        QStringList rows;
        for (q.Open(); !q.Eof(); q.Next()) {
            QStringList columns;
            for (const QString& name : q.FieldNames()) {
                const TIBField f = q.FieldByName(name);
                columns << (f.IsNull()                            ? QStringLiteral("<null>")
                        : f.Value().typeId() == QMetaType::Double ? QString::number(f.AsDouble(), 'g', 17)
                                                                  : f.AsString());
            }
            rows << columns.join(u'|');
        }
        q.Close();
        reader.DefaultTransaction()->Commit();
        return rows;
    }

    bool run(bool simulate = false)
    {
        CorrectionOptions options;
        options.simulate = simulate;
        options.restoreFolder = folder.path();
        options.recordsPerExecution = GetParam();
        TClassesConversaoController controller(options, &statistics);
        return controller.FEfetuaConversao(
            source.path(), db.get(), db->DefaultTransaction(), &screen, &screen);
    }

    QStringList filesInFolder() const { return QDir(folder.path()).entryList(QDir::Files); }

    qint64 restore(const QString& path)
    {
        auto connection = destination.connect();
        return replayRestoreFile(path, *connection);
    }

    ScopedFormatSettings regional {FormatSettings {u'/', QStringLiteral("dd/mm/yyyy"), u','}};
    QTemporaryDir source, folder;
    DestinationDatabase destination;
    std::unique_ptr<TIBDatabase> db = destination.connect();
    RecordingMessageBoxes boxes;
    struct Screen : TGauge, TLabel {
    } screen;
    CorrectionStatistics statistics;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Restore, RestoreFileTest, ::testing::Values(1, 0), [](const ::testing::TestParamInfo<int>& info) {
        return std::string(info.param == 1 ? "RecordByRecord" : "ChosenBatches");
    });

TEST_P(RestoreFileTest, RunThenRestoreGivesBackTheTableColumnByColumn)
{
    const QStringList before = table();
    ASSERT_TRUE(run()) << (boxes.shown.isEmpty() ? "" : boxes.shown.last().text.toStdString());
    EXPECT_EQ(statistics.deletedRows, 2);
    ASSERT_EQ(table().size(), 1);
    db->Close();

    ASSERT_EQ(filesInFolder().size(), 1);
    EXPECT_EQ(QFileInfo(statistics.restoreFile).fileName(), filesInFolder().first());
    EXPECT_TRUE(QFileInfo(statistics.restoreFile)
                    .fileName()
                    .startsWith(QFileInfo(destination.path()).completeBaseName() + u'_'));
    QFile file(statistics.restoreFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Windows-1252 on disk, quotes doubled, CHAR padding kept, exact numbers and dates, no computed column.
    EXPECT_TRUE(bytes.contains("SET NAMES WIN1252;\n"));
    EXPECT_TRUE(bytes.contains("'Lente D''\xC1gua \x93multifocal\x94 \x80 \xE7\xE3o'"));
    EXPECT_TRUE(bytes.contains("'AB   ', 1234.57, -99999999999999.9999, 0.30000000000000004, "
                               "TIMESTAMP '2009-03-05 10:20:30.1234', TIME '23:59:59.9999', TRUE, -5);"));
    EXPECT_TRUE(bytes.contains("DATE '1899-12-30', '', NULL, NULL"));
    EXPECT_FALSE(bytes.contains("DOBRO"));
    EXPECT_TRUE(bytes.endsWith("COMMIT;\n"));

    EXPECT_EQ(restore(statistics.restoreFile), 2);
    EXPECT_EQ(table(), before);
}

TEST_P(RestoreFileTest, ASecondRestoreChangesNothingAndSaysWhy)
{
    ASSERT_TRUE(run());
    db->Close();
    ASSERT_EQ(restore(statistics.restoreFile), 2);
    const QStringList restored = table();
    try {
        restore(statistics.restoreFile);
        FAIL() << "restored twice";
    } catch (const Exception& e) {
        EXPECT_TRUE(
            e.message().startsWith(QStringLiteral("Nada foi restaurado: a linha de CAB_RECEITAOFTALMOLOGICA "
                                                  "com NUMRECEITA = 1 (linha 4 do arquivo")))
            << e.message().toStdString();
    }
    // Only one row back in place: still nothing goes in.
    destination.exec(QStringLiteral("delete from CAB_RECEITAOFTALMOLOGICA where NUMRECEITA = 1"));
    EXPECT_THROW(restore(statistics.restoreFile), Exception);
    EXPECT_EQ(table().size(), 2);
}

TEST_P(RestoreFileTest, WithoutAPrimaryKeyTheFiveValuesTellRowsApartAndEqualRowsAllComeBack)
{
    destination.exec(
        QStringLiteral("alter table CAB_RECEITAOFTALMOLOGICA drop constraint PK_CAB_RECEITAOFTALMOLOGICA"));
    destination.exec(
        QStringLiteral("insert into CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, CODCLIENTE, CODMEDICO, "
                       "DATARECEITA, TRATAMENTO) values (2, '00000002', '00000000', '1899-12-30', '')"));
    const QStringList before = table();
    ASSERT_TRUE(run());
    EXPECT_EQ(statistics.deletedRows, 3);
    db->Close();
    EXPECT_EQ(restore(statistics.restoreFile), 3);
    EXPECT_EQ(table(), before);
    EXPECT_THROW(restore(statistics.restoreFile), Exception);
    EXPECT_EQ(table(), before);
}

// A delete that fails once and would go through a second time (a lock released, say): batched
// or not, the run has one attempt per record, so it fails there and leaves no file, whether the
// rows come back one at most per record or through a cursor.
TEST_P(RestoreFileTest, ADeleteThatFailsOnceFailsTheRunBatchedOrNot)
{
    destination.failFirstDeleteOf(2);
    for (const bool primaryKey : {true, false}) {
        SCOPED_TRACE(primaryKey ? "one row at most per record" : "rows through a cursor");
        if (!primaryKey) {
            db.reset();  // its prepared statements hold the table's index
            destination.exec(QStringLiteral(
                "alter table CAB_RECEITAOFTALMOLOGICA drop constraint PK_CAB_RECEITAOFTALMOLOGICA"));
            db = destination.connect();
        }
        const QStringList before = table();
        statistics = {};
        EXPECT_FALSE(run());
        EXPECT_EQ(table(), before);
        EXPECT_TRUE(filesInFolder().isEmpty());
        EXPECT_EQ(statistics.orphanRecords, 2);
    }
}

TEST_P(RestoreFileTest, ARunThatDoesNotCommitLeavesNoFile)
{
    ASSERT_TRUE(run(/*simulate=*/true));
    EXPECT_TRUE(filesInFolder().isEmpty());
    EXPECT_TRUE(statistics.restoreFile.isEmpty());

    destination.failDeletesOf(2);
    EXPECT_FALSE(run());
    EXPECT_TRUE(filesInFolder().isEmpty());
    EXPECT_TRUE(statistics.restoreFile.isEmpty());
    EXPECT_EQ(table().size(), 3);
}

TEST_P(RestoreFileTest, ABlobColumnStopsTheRunWithAClearMessage)
{
    destination.exec(QStringLiteral("alter table CAB_RECEITAOFTALMOLOGICA add FOTO blob"));
    EXPECT_FALSE(run());
    ASSERT_FALSE(boxes.shown.isEmpty());
    EXPECT_TRUE(
        boxes.shown.last().text.contains(QStringLiteral("A coluna FOTO de CAB_RECEITAOFTALMOLOGICA")));
    EXPECT_TRUE(filesInFolder().isEmpty());
    EXPECT_EQ(table().size(), 3);
}

TEST_P(RestoreFileTest, OnlyTheRunsOwnCompleteShapeIsReplayed)
{
    ASSERT_TRUE(run());
    db->Close();
    QFile file(statistics.restoreFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    const qsizetype commit = good.lastIndexOf("COMMIT;");
    const struct {
        const char* name;
        QByteArray text;
        QString fileName;
        const char* expected;
    } cases[] = {
        {"killed before the commit line", good.left(commit), QStringLiteral("a.sql"), "termina sem COMMIT"},
        {"cut inside a row", good.left(commit - 20), QStringLiteral("b.sql"), "linha"},
        {"a statement after the commit", good + "DROP TABLE CAB_RECEITAOFTALMOLOGICA;\n",
            QStringLiteral("c.sql"), "depois do COMMIT"},
        {"another statement", QByteArray(good).replace("INSERT INTO", "DELETE FROM"), QStringLiteral("d.sql"),
            "esperado INSERT ou COMMIT"},
        {"another table", QByteArray(good).replace("INTO CAB_RECEITAOFTALMOLOGICA", "INTO CLIENTES"),
            QStringLiteral("e.sql"), "esperado INSERT INTO CAB_RECEITAOFTALMOLOGICA"},
        {"an expression for a value", QByteArray(good).replace("1234.57", "(SELECT 1 FROM RDB$DATABASE)"),
            QStringLiteral("f.sql"), "valor inesperado"},
        {"the provisional name", good, QStringLiteral("g.sql") + kPartialSuffix, "não foi concluída"},
    };
    for (const auto& c : cases) {
        const QString path = folder.filePath(c.fileName);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.text);
        out.close();
        try {
            restore(path);
            ADD_FAILURE() << c.name << ": replayed";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expected)))
                << c.name << ": " << e.message().toStdString();
        }
    }
    EXPECT_EQ(table().size(), 1);
}

TEST(RestoreFilePath, DestinationNameDateAndTimeAndNeverAnExistingFile)
{
    QTemporaryDir folder;
    const QDateTime when(QDate(2026, 12, 17), QTime(4, 55, 12));
    const QString first = restoreFilePath(folder.path(), QStringLiteral("/lojas/LOJA.FB"), when);
    EXPECT_EQ(first, folder.filePath(QStringLiteral("LOJA_2026-12-17_04-55-12.sql")));
    EXPECT_EQ(restoreFilePath(folder.path(), QStringLiteral("servidor/3050:/dados/LOJA 2.FB"), when),
        folder.filePath(QStringLiteral("LOJA_2_2026-12-17_04-55-12.sql")));
    QFile(first).open(QIODevice::WriteOnly);
    EXPECT_EQ(restoreFilePath(folder.path(), QStringLiteral("/lojas/LOJA.FB"), when),
        folder.filePath(QStringLiteral("LOJA_2026-12-17_04-55-12_2.sql")));
}

// corrigir-receitas end to end: the path printed, --restaurar, --simular and --sem-restauracao.
TEST(RestoreFileBatch, PrintsTheFileAndRestoresIt)
{
    // Its own store: the program opens the file in a process of its own, which an attachment of
    // this one would lock out.
    QTemporaryDir home;
    const QString origem = home.filePath(QStringLiteral("origem")),
                  destino = home.filePath(QStringLiteral("LOJA.FB"));
    DemoStoreOptions demo;
    demo.prescriptions = 200;
    const DemoStoreSummary summary = writeDemoStore(origem, destino, demo);
    auto table = [&] {
        TIBDatabase reader;
        reader.DatabaseName = destino;
        reader.Open();
        const QStringList rows = rowsOf(reader,
            QStringLiteral("select NUMRECEITA, CODCLIENTE, CODMEDICO, cast(DATARECEITA as varchar(10)), "
                           "TRATAMENTO from CAB_RECEITAOFTALMOLOGICA order by NUMRECEITA"));
        reader.DefaultTransaction()->Commit();
        return rows;
    };
    auto batch = [&](const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ISC_PASSWORD"), QString());
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(CORRIGIR_RECEITAS_PATH), arguments);
        process.waitForFinished(120000);
        return std::tuple {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
    };
    const QString folderOfFiles = home.filePath(QStringLiteral("data/Otica/CorrecaoReceitas/restauracao"));
    const QStringList run = {"--origem", origem, "--destino", destino};
    const QStringList before = table();

    auto [code, output, errors] = batch(run + QStringList {"--simular"});
    EXPECT_EQ(code, 0) << errors.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Arquivo de restauração")));
    EXPECT_FALSE(QDir(folderOfFiles).exists());

    std::tie(code, output, errors) = batch(run);
    ASSERT_EQ(code, 0) << errors.toStdString();
    const QStringList files = QDir(folderOfFiles).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(output.endsWith(
        QStringLiteral("Arquivo de restauração: %1\n").arg(QDir(folderOfFiles).filePath(files[0]))))
        << output.toStdString();

    const QString restoreFile = QDir(folderOfFiles).filePath(files[0]);
    std::tie(code, output, errors) = batch({"--restaurar", restoreFile, "--destino", destino});
    EXPECT_EQ(code, 0) << errors.toStdString();
    EXPECT_TRUE(output.contains(
        QStringLiteral("Linhas devolvidas a CAB_RECEITAOFTALMOLOGICA: %1").arg(summary.orphans)));
    EXPECT_EQ(table(), before);

    std::tie(code, output, errors) = batch({"--restaurar", restoreFile, "--destino", destino});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(errors.contains(QStringLiteral("Nada foi restaurado"))) << errors.toStdString();
    EXPECT_EQ(table(), before);

    std::tie(code, output, errors) = batch(run + QStringList {"--sem-restauracao"});
    EXPECT_EQ(code, 0) << errors.toStdString();
    EXPECT_EQ(QDir(folderOfFiles).entryList(QDir::Files).size(), 1);
}
