#include "correction/ClassesConversaoController.h"
#include "correction/OnePassDelete.h"
#include "correction/ReceitasController.h"
#include "platform/FormatSettings.h"
#include "support/DestinationDatabase.h"
#include "support/RestoreStatements.h"
#include "testing/DbfWriter.h"
#include "testing/RecordingMessageBoxes.h"
#include "testing/ScopedState.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

const QString kDropPrimaryKey
    = QStringLiteral("alter table CAB_RECEITAOFTALMOLOGICA drop constraint PK_CAB_RECEITAOFTALMOLOGICA");

}  // namespace

// Which index layouts serve the delete, as the engine's plans for the five-condition delete
// showed them: an index whose first segment is a compared column, ascending or descending; not
// one that has a compared column further along only, an expression index or an inactive one.
TEST(OnePassDelete, TheDeleteUsesAnIndexWhoseFirstSegmentIsAComparedColumn)
{
    DestinationDatabase destination;
    {
        const auto db = destination.connect();
        EXPECT_TRUE(deleteCanUseIndex(*db)) << "the primary key on NUMRECEITA";
        EXPECT_FALSE(OnePassDelete::suits(*db));
    }
    destination.exec(kDropPrimaryKey);
    destination.exec(QStringLiteral("alter table CAB_RECEITAOFTALMOLOGICA add OUTRA integer"));
    const struct {
        const char* name;
        QStringList statements;
        bool serves;
    } layouts[] = {
        {"no index", {}, false},
        {"unique on the five columns",
            {"create unique index IX_TESTE on CAB_RECEITAOFTALMOLOGICA "
             "(NUMRECEITA, CODCLIENTE, CODMEDICO, DATARECEITA, TRATAMENTO)"},
            true},
        {"descending on CODMEDICO",
            {"create descending index IX_TESTE on CAB_RECEITAOFTALMOLOGICA (CODMEDICO)"}, true},
        {"TRATAMENTO first of two", {"create index IX_TESTE on CAB_RECEITAOFTALMOLOGICA (TRATAMENTO, OUTRA)"},
            true},
        {"NUMRECEITA second of two",
            {"create index IX_TESTE on CAB_RECEITAOFTALMOLOGICA (OUTRA, NUMRECEITA)"}, false},
        {"expression", {"create index IX_TESTE on CAB_RECEITAOFTALMOLOGICA computed by (upper(TRATAMENTO))"},
            false},
        {"inactive on DATARECEITA",
            {"create index IX_TESTE on CAB_RECEITAOFTALMOLOGICA (DATARECEITA)",
                "alter index IX_TESTE inactive"},
            false},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        for (const QString& statement : layout.statements)
            destination.exec(statement);
        {
            const auto db = destination.connect();
            EXPECT_EQ(deleteCanUseIndex(*db), layout.serves);
            EXPECT_EQ(OnePassDelete::suits(*db), !layout.serves);
        }
        if (!layout.statements.isEmpty())
            destination.exec(QStringLiteral("drop index IX_TESTE"));
    }
}

namespace {

// Keeps every counter line the operator would have seen.
class Screen : public TGauge, public TLabel {
public:
    QStringList lines;

protected:
    void changed() override
    {
        if (!captionIsEmpty() && (lines.isEmpty() || lines.last() != Caption()))
            lines << Caption();
    }
};

// One source folder, run against the same destination made with an index the delete can use
// (record by record) and without one (one pass), each with the restore file on and a trigger that
// logs, in an autonomous transaction (no roll-back undoes it), every row about to be deleted, in
// order.
class OnePassLikeRecordByRecordTest : public ::testing::Test {
protected:
    struct Outcome {
        bool ok = false;
        QStringList rows;
        QList<qint64> statistics;
        QStringList restoreFiles;
        QStringList logged;
        QStringList lines;
        QString box;
    };

    struct Schema {
        const char* name;
        const char* charset;
        // Run on the fresh destination before its rows go in.
        QStringList statements;
        qint64 deletedRows;  // by a run that goes through
    };

    // indexed: the destination keeps an index the delete can use; failing: the scenario's failing
    // delete.
    Outcome runWith(
        const Schema& schema, bool indexed, const std::function<void(DestinationDatabase&)>& failing)
    {
        DestinationDatabase destination(QLatin1String(schema.charset));
        destination.exec(kDropPrimaryKey);
        for (const QString& statement : schema.statements)
            destination.exec(statement);
        if (indexed)
            destination.exec(QStringLiteral("create index IX_NUM on CAB_RECEITAOFTALMOLOGICA (NUMRECEITA)"));
        const QDate day(2020, 1, 1);
        const struct {
            qint32 numero;
            const char* medico;
            const char* tratamento;
        } rows[] = {
            {1, "00000001", "A"},
            {2, "00000001", "B"},  // two rows for one record, whose twin then finds none
            {2, "00000001", "B"},
            {5, "00000001", "C  "},  // trailing blanks compare as none
            {6, "00000001", "D"},
            {6, nullptr, "D"},  // a NULL never equals
            {7, "00000001", "E"},
            {8, "00000001", "f"},  // another case: equal only under a case-insensitive collation
            {9, "00000001", "A"},
        };
        for (const auto& row : rows)
            destination.insertPrescription(row.numero, QStringLiteral("00000009"),
                row.medico ? QString::fromLatin1(row.medico) : QString(), day,
                QString::fromUtf8(row.tratamento));
        destination.exec(
            QStringLiteral("update CAB_RECEITAOFTALMOLOGICA set CODMEDICO = null where CODMEDICO = ''"));
        destination.exec(QStringLiteral(
            "create table LOG_APAGADAS (N integer generated by default as identity, NUMRECEITA integer, "
            "TRATAMENTO varchar(60))"));
        destination.exec(QStringLiteral("alter trigger CAB_RECEITA_BD_TESTE position 10"));
        destination.exec(QStringLiteral(
            "create trigger LOG_APAGA for CAB_RECEITAOFTALMOLOGICA active before delete position 0 as begin "
            "in autonomous transaction do insert into LOG_APAGADAS (NUMRECEITA, TRATAMENTO) "
            "values (old.NUMRECEITA, old.TRATAMENTO); end"));
        failing(destination);
        {
            const auto db = destination.connect();
            EXPECT_EQ(OnePassDelete::suits(*db), !indexed);
        }
        QTemporaryDir restore;
        CorrectionStatistics statistics;
        CorrectionOptions options;
        options.restoreFolder = restore.path();
        Screen screen;
        RecordingMessageBoxes boxes;
        Outcome outcome;
        {
            const auto db = destination.connect();
            TClassesConversaoController controller(options, &statistics);
            outcome.ok = controller.FEfetuaConversao(
                source.path(), db.get(), db->DefaultTransaction(), &screen, &screen);
        }
        outcome.rows
            = destination.rows(QStringLiteral("select NUMRECEITA, CODMEDICO, TRATAMENTO from "
                                              "CAB_RECEITAOFTALMOLOGICA order by NUMRECEITA, CODMEDICO"));
        outcome.statistics = {statistics.orphanRecords, statistics.deletedRows, statistics.unmatchedOrphans,
            statistics.skippedRecords};
        for (const QString& name : QDir(restore.path()).entryList(QDir::Files)) {
            QFile file(QDir(restore.path()).filePath(name));
            file.open(QIODevice::ReadOnly);
            outcome.restoreFiles << restoreFileNameWithoutFolder(name) << restoreStatements(file.readAll());
        }
        outcome.logged
            = destination.rows(QStringLiteral("select NUMRECEITA, TRATAMENTO from LOG_APAGADAS order by N"));
        outcome.lines = screen.lines;
        outcome.box = boxes.shown.value(0).text;
        return outcome;
    }

    // The one-pass run left what the record-by-record run left.
    static void expectTheSameRun(const Outcome& onePass, const Outcome& indexed)
    {
        EXPECT_EQ(onePass.ok, indexed.ok) << onePass.box.toStdString();
        EXPECT_EQ(onePass.rows, indexed.rows);
        EXPECT_EQ(onePass.statistics, indexed.statistics);
        EXPECT_EQ(onePass.restoreFiles, indexed.restoreFiles);
        EXPECT_EQ(onePass.logged, indexed.logged);
        EXPECT_EQ(onePass.lines, indexed.lines);
        // The record's own delete, returning its rows, runs in a block whose line the engine adds
        // to the trigger's error.
        EXPECT_EQ(onePass.box,
            QString(indexed.box).remove(QRegularExpression(QStringLiteral("\\nAt block line: [^\\n]*$"))));
    }

    void writeSource()
    {
        DbfWriteOptions cp850;
        cp850.codePageMark = 0x02;
        cp850.codePage = "IBM850";
        DbfWriter mod(source.filePath(QStringLiteral("FTMOD01.DBF")),
            {{QStringLiteral("COD_GER"), 'C', 8}, {QStringLiteral("FT01CLI"), 'C', 10},
                {QStringLiteral("COD_VEN"), 'C', 12}, {QStringLiteral("FT01ULTBA"), 'D'},
                {QStringLiteral("FT01LEN"), 'C', 80}},
            cp850);
        for (const auto& [numero, tratamento] : {std::pair {"1", "A"}, {"2", "B"}, {"2", "B"},
                 {"3", "Só aqui"}, {"4", "Lente ─ bifocal"}, {"5", "C"}, {"6", "D"}, {"7", "E"}, {"8", "F"}})
            mod.addRow({numero, "9", "1", "20200101", tratamento});
        mod.finish();
        DbfWriter cli(
            source.filePath(QStringLiteral("FTCLI01.DBF")), {{QStringLiteral("COD_CLI"), 'C', 10}}, cp850);
        cli.addRow({"1"});
        cli.finish();
    }

    ScopedFormatSettings dayFirst {FormatSettings {u'/', QStringLiteral("dd/mm/yyyy"), u','}};
    ScopedNow clock {QDateTime(QDate(2026, 12, 17), QTime(4, 55, 12))};
    QTemporaryDir source;
};

}  // namespace

// The same rows deleted, in the same order (the triggers' log), the same statistics, restore
// file, counter lines and outcome, with the NONE character set compared in memory and with a
// case-insensitive collation left to the engine; and when a row's delete fails, the run stops at
// the record that matched it.
TEST_F(OnePassLikeRecordByRecordTest, ATableWithoutAnIndexGivesTheSameRunInOnePass)
{
    writeSource();
    const Schema schemas[] = {
        {"NONE, binary", "NONE", {}, 6},
        {"WIN1252, TRATAMENTO case-insensitive", "WIN1252",
            {QStringLiteral("alter table CAB_RECEITAOFTALMOLOGICA drop TRATAMENTO"),
                QStringLiteral(
                    "alter table CAB_RECEITAOFTALMOLOGICA add TRATAMENTO varchar(60) collate WIN_PTBR")},
            7},
    };
    const struct {
        const char* name;
        std::function<void(DestinationDatabase&)> failing;
        bool ok;
        qint32 lastRecord;
    } scenarios[] = {
        {"every delete goes through", [](DestinationDatabase&) {}, true, 9},
        {"the row of the seventh record is refused", [](DestinationDatabase& d) { d.failDeletesOf(6); },
            false, 7},
    };
    for (const Schema& schema : schemas)
        for (const auto& scenario : scenarios) {
            SCOPED_TRACE(std::string(schema.name) + ", " + scenario.name);
            const Outcome indexed = runWith(schema, true, scenario.failing);
            EXPECT_EQ(indexed.ok, scenario.ok) << indexed.box.toStdString();
            ASSERT_FALSE(indexed.lines.isEmpty());
            EXPECT_EQ(indexed.lines.last(), counterLine(scenario.lastRecord, 9));
            if (scenario.ok) {  // the cases above are met: 9 records, 3 unmatched, 1 skipped
                EXPECT_EQ(
                    indexed.statistics, (QList<qint64> {9, schema.deletedRows, 9 - schema.deletedRows, 1}));
            }
            expectTheSameRun(runWith(schema, false, scenario.failing), indexed);
        }
}

// A record's treatment longer than a shorter TRATAMENTO column: the engine refuses to cut it
// ("string right truncation"), which no comparison in memory would tell; that record runs its own
// delete, and the run fails at it as record by record.
TEST_F(OnePassLikeRecordByRecordTest, ATextLongerThanItsColumnMeetsWhatItsOwnDeleteMeets)
{
    writeSource();
    const Schema shorter {"TRATAMENTO of 4 characters", "NONE",
        {QStringLiteral("alter table CAB_RECEITAOFTALMOLOGICA drop TRATAMENTO"),
            QStringLiteral("alter table CAB_RECEITAOFTALMOLOGICA add TRATAMENTO varchar(4)")},
        0};
    const auto nothing = [](DestinationDatabase&) {};
    const Outcome indexed = runWith(shorter, true, nothing);
    EXPECT_FALSE(indexed.ok);
    EXPECT_TRUE(indexed.box.contains(QStringLiteral("string right truncation"))) << indexed.box.toStdString();
    EXPECT_EQ(indexed.lines.value(indexed.lines.size() - 1), counterLine(4, 9));  // its treatment has 7
    expectTheSameRun(runWith(shorter, false, nothing), indexed);
}
