/*
 * Tests the correction run, which deletes ophthalmic prescription headers in
 * CAB_RECEITAOFTALMOLOGICA for records of FTMOD01 that are orphans (their client is not in
 * FTCLI01). A header is deleted only when all five of its key values equal those of such a record.
 * The tests write DBF source tables with DbfWriter into a temporary folder and fill a destination
 * database. They then call TClassesConversaoController::FEfetuaConversao and check the committed
 * prescription numbers, the message box, the progress lines, the gauge and the statistics.
 * CorrectionTest runs each case with 0, 2 and 64 records per execution. KeyOfRecord and
 * KeyOfCurrentRecord check the key values the delete compares, and BatchesLikeSingleDeletesTest
 * checks that batched and single deletes leave the same traces.
 */
#include "correction/ClassesConversaoController.h"
#include "correction/PrescriptionKey.h"
#include "correction/ReceitasController.h"
#include "platform/Error.h"
#include "platform/FormatSettings.h"
#include "platform/dbf/TQuery.h"
#include "support/DestinationDatabase.h"
#include "support/RestoreStatements.h"
#include "testing/DbfWriter.h"
#include "testing/RecordingMessageBoxes.h"
#include "testing/ScopedState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// One record of FTMOD01, as the legacy system writes it.
struct Source {
    // The prescription number, as text.
    QString codGer;
    QString cliente;
    QString medico;
    // DbfWriter takes a date field as YYYYMMDD text.
    QString data;  // YYYYMMDD, or empty
    QString tratamento;
    // Writes the record with the DBF deletion mark, so the run must not read it as a row.
    bool deleted = false;
};

// Keeps what the operator would have seen: every counter line with the gauge at that moment.
class Screen : public TGauge, public TLabel {
public:
    QStringList lines;
    QList<int> maxAtLine;
    // Called with each new line, as the run shows it: something else happening meanwhile.
    std::function<void()> onNewLine;

protected:
    // Records a line only when the caption is non-empty and differs from the last line, so
    // repeated updates of one counter line count once. onNewLine runs after the line is appended,
    // so lines.size() already includes it.
    void changed() override
    {
        if (!Caption().isEmpty() && (lines.isEmpty() || lines.last() != Caption())) {
            lines << Caption();
            maxAtLine << MaxValue();
            if (onNewLine)
                onNewLine();
        }
    }
};

// Slash-separated dates in the given order, comma decimals.
FormatSettings settings(const char* shortDate) { return {u'/', QLatin1String(shortDate), u','}; }

// Every run goes record by record, in batches of two (several batches, the last one short), and
// in batches of the size the run chooses.
class CorrectionTest : public ::testing::TestWithParam<int> {
protected:
    // Day-first dates are in force for every test of the fixture, unless a test sets other
    // settings in a narrower scope.
    ScopedFormatSettings dayFirst {settings("dd/mm/yyyy")};

    // Writes FTMOD01 with the five key columns and FTCLI01 with one client code per entry of
    // clients. deletedClients lists indices into clients whose rows get the deletion mark. The
    // code page and its mark are applied to both tables.
    void writeSource(const QList<Source>& records, const QStringList& clients,
        const QList<int>& deletedClients = {}, const QByteArray& codePage = "windows-1252",
        quint8 mark = 0x03, const QString& modName = QStringLiteral("FTMOD01.DBF"))
    {
        DbfWriteOptions options;
        options.codePageMark = mark;
        options.codePage = codePage;
        DbfWriter mod(source.filePath(modName),
            {{QStringLiteral("COD_GER"), 'C', 8}, {QStringLiteral("FT01CLI"), 'C', 10},
                {QStringLiteral("COD_VEN"), 'C', 12}, {QStringLiteral("FT01ULTBA"), 'D'},
                {QStringLiteral("FT01LEN"), 'C', 80}},
            options);
        for (const Source& r : records)
            mod.addRow({r.codGer, r.cliente, r.medico, r.data, r.tratamento}, r.deleted);
        mod.finish();
        DbfWriter cli(
            source.filePath(QStringLiteral("FTCLI01.DBF")), {{QStringLiteral("COD_CLI"), 'C', 10}}, options);
        for (int i = 0; i < clients.size(); ++i)
            cli.addRow({clients[i]}, deletedClients.contains(i));
        cli.finish();
    }

    static CorrectionOptions options()
    {
        CorrectionOptions options;
        // 0 leaves the choice to the run; 2 and 64 send the deletes in batches of that many
        // records.
        options.recordsPerExecution = GetParam();
        return options;
    }

    // Each call builds a fresh controller, so two runs in one test share no controller state.
    bool run()
    {
        TClassesConversaoController controller(options());
        return controller.FEfetuaConversao(
            source.path(), db.get(), db->DefaultTransaction(), &screen, &screen);
    }

    // Reads through a separate connection, so it sees only committed rows. It commits its read
    // transaction so that nothing stays open against the next run.
    QList<qint64> remaining()
    {
        QList<qint64> numbers;
        TIBDatabase reader;
        reader.DatabaseName = destination.path();
        reader.Open();
        TIBQuery q(&reader);
        q.SQL = {QStringLiteral("select NUMRECEITA from CAB_RECEITAOFTALMOLOGICA order by NUMRECEITA")};
        for (q.Open(); !q.Eof(); q.Next())
            numbers << q.FieldByName(QStringLiteral("NUMRECEITA")).AsInt64();
        q.Close();
        reader.DefaultTransaction()->Commit();
        return numbers;
    }

    // Checks the common end state of a failed run: exactly one error box with the prefix and the
    // reason, the listed rows unchanged, no open transaction, a reset gauge, and trigger
    // MVGERAL_BD0 active again. The trigger check only shows something when triggersOff ran before
    // the run.
    void expectFailure(const QString& reasonFragment, const QList<qint64>& untouched)
    {
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].kind, MessageKind::Error);
        EXPECT_TRUE(boxes.shown[0].text.startsWith(kPrefixoErro)) << boxes.shown[0].text.toStdString();
        EXPECT_TRUE(boxes.shown[0].text.contains(reasonFragment)) << boxes.shown[0].text.toStdString();
        EXPECT_EQ(remaining(), untouched);
        EXPECT_FALSE(db->DefaultTransaction()->InTransaction());
        EXPECT_EQ(screen.Progress(), 0);
        EXPECT_EQ(screen.MaxValue(), 0);
        EXPECT_TRUE(destination.triggerActive(QStringLiteral("MVGERAL_BD0")));
    }

    // Switched off, so that a failed run is seen to switch them on again.
    void triggersOff() { destination.exec(QStringLiteral("alter trigger MVGERAL_BD0 inactive")); }

    QTemporaryDir source;
    DestinationDatabase destination;
    // Initialized from destination, so destination must stay declared above db.
    std::unique_ptr<TIBDatabase> db = destination.connect();
    RecordingMessageBoxes boxes;
    Screen screen;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Correction, CorrectionTest, ::testing::Values(0, 2, 64), [](const ::testing::TestParamInfo<int>& info) {
        return info.param == 0 ? std::string("RecordByRecordAsChosen")
                               : "BatchesOf" + std::to_string(info.param);
    });

TEST(CorrectionValues, ConvertAsTheDeleteExpectsThem)
{
    // Only a whole number within 32 bits is kept. A non-digit, an empty text and 2147483648 (one
    // past INT32_MAX) all give 0, while -2147483648 is still in range.
    EXPECT_EQ(prescriptionNumberOf(QStringLiteral("120")), 120);
    EXPECT_EQ(prescriptionNumberOf(QStringLiteral("12A")), 0);
    EXPECT_EQ(prescriptionNumberOf(QString()), 0);
    EXPECT_EQ(prescriptionNumberOf(QStringLiteral("2147483648")), 0);
    EXPECT_EQ(prescriptionNumberOf(QStringLiteral("-2147483648")), INT32_MIN);
    EXPECT_EQ(counterLine(3, 120), QStringLiteral("Corrigindo Receitas Oftalmológicas - Registro 3 de 120"));

    ScopedFormatSettings guard(settings("dd/mm/yyyy"));
    // The date text follows the current short date format; 30/12/1899 shows that this early date
    // is written like any other.
    EXPECT_EQ(prescriptionDateText(QDate(2009, 3, 5)), QStringLiteral("05/03/2009"));
    EXPECT_EQ(prescriptionDateText(QDate(1899, 12, 30)), QStringLiteral("30/12/1899"));
    setFormatSettings(settings("m/d/yy"));
    // Under "m/d/yy" the month and day still take two digits and the year four. parseDate reads
    // the text back to the same date.
    EXPECT_EQ(prescriptionDateText(QDate(2009, 3, 25)), QStringLiteral("03/25/2009"));
    EXPECT_EQ(parseDate(prescriptionDateText(QDate(2009, 3, 25))), QDate(2009, 3, 25));
}

namespace {

// The delete's five values, the date as its regional text.
struct Expected {
    qint32 vNumReceita;
    QString vCodCliente, vCodMedico, vDataReceita, vTratamento;
};

// One source record in, the delete's five values out.
struct RecordCase {
    const char* name;
    const char* shortDate;
    SourceRecord record;
    Expected expected;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.name; }

class KeyOfRecord : public ::testing::TestWithParam<RecordCase> { };

TEST_P(KeyOfRecord, GivesTheDeletesValues)
{
    const RecordCase& c = GetParam();
    ScopedFormatSettings guard(settings(c.shortDate));
    const PrescriptionKey key = keyOfRecord(c.record);
    EXPECT_EQ(key.vNumReceita, c.expected.vNumReceita);
    EXPECT_EQ(key.vCodCliente, c.expected.vCodCliente);
    EXPECT_EQ(key.vCodMedico, c.expected.vCodMedico);
    // The key keeps the record's date as a QDate. Only dateText() turns it into regional text,
    // under the settings in force.
    EXPECT_EQ(key.vDataReceita, c.record.date);
    EXPECT_EQ(key.dateText(), c.expected.vDataReceita);
    EXPECT_EQ(key.vTratamento, c.expected.vTratamento);
}

// 61 characters, one more than the 60 a treatment keeps.
const QString kSixtyOne = QString(60, u'a') + u'b';

// Codes are cut to 8 characters and then left-padded with zeros to 8: "123" becomes "00000123",
// "1234567890" becomes "12345678", " 12" becomes "00000 12" (the blank stays), and "" becomes
// "00000000".
const RecordCase kRecordCases[] = {
    {"Plain", "dd/mm/yyyy", {"1", "123", "7", QDate(2009, 3, 5), "Miopia"},
        {1, "00000123", "00000007", "05/03/2009", "Miopia"}},
    {"CodesCutToEightBeforePadding", "dd/mm/yyyy",
        {"2", "1234567890", "12345678901", QDate(2019, 12, 25), "Ação"},
        {2, "12345678", "12345678", "25/12/2019", "Ação"}},
    {"LeadingBlankKeptEmptyCodeAllZeros", "dd/mm/yyyy", {"3", " 12", "", QDate(1899, 12, 30), "x"},
        {3, "00000 12", "00000000", "30/12/1899", "x"}},
    {"NumberNotWholeIsZero", "dd/mm/yyyy", {"12A", "5", "1", QDate(2020, 1, 1), "T"},
        {0, "00000005", "00000001", "01/01/2020", "T"}},
    {"NumberOutOfRangeIsZero", "dd/mm/yyyy", {"2147483648", "5", "1", QDate(2020, 1, 1), "T"},
        {0, "00000005", "00000001", "01/01/2020", "T"}},
    {"TreatmentCutTo60", "dd/mm/yyyy", {"4", "5", "1", QDate(2020, 1, 1), kSixtyOne},
        {4, "00000005", "00000001", "01/01/2020", kSixtyOne.left(60)}},
    {"MonthFirstSettingsWriteMonthFirst", "m/d/yy", {"5", "5", "1", QDate(2009, 3, 25), "T"},
        {5, "00000005", "00000001", "03/25/2009", "T"}},
    {"YearFirstSettings", "yyyy/mm/dd", {"6", "5", "1", QDate(2009, 3, 25), "T"},
        {6, "00000005", "00000001", "2009/03/25", "T"}},
};

INSTANTIATE_TEST_SUITE_P(Correction, KeyOfRecord, ::testing::ValuesIn(kRecordCases),
    [](const auto& info) { return std::string(info.param.name); });

// A shape of FTMOD01 that the run must read as it reads the legacy one: the five fields of other
// types and widths, in other code pages, and in Visual FoxPro with NULLs, binary and varchar.
struct SourceShape {
    const char* name;
    QList<DbfFieldDefinition> fields;
    DbfWriteOptions options;
    QByteArray cpg;  // first line of a .CPG side file; empty: none
    // Each row's values in field order.
    QList<QStringList> rows;
};

void PrintTo(const SourceShape& shape, std::ostream* out) { *out << shape.name; }

class KeyOfCurrentRecord : public ::testing::TestWithParam<SourceShape> { };

// The run reads the five columns by position and decodes only what the key keeps: for every value
// it must give what reading each field whole by name and cutting it gives.
TEST_P(KeyOfCurrentRecord, EqualsTheKeyOfTheFieldsReadWhole)
{
    const SourceShape& shape = GetParam();
    ScopedFormatSettings guard(settings("dd/mm/yyyy"));
    QTemporaryDir folder;
    {
        DbfWriter mod(folder.filePath(QStringLiteral("FTMOD01.DBF")), shape.fields, shape.options);
        for (const QStringList& row : shape.rows)
            mod.addRow(row);
    }
    if (!shape.cpg.isEmpty()) {
        QFile cpg(folder.filePath(QStringLiteral("FTMOD01.CPG")));
        ASSERT_TRUE(cpg.open(QIODevice::WriteOnly));
        // The side file holds the code page name on its first line.
        cpg.write(shape.cpg + "\n");
    }
    TQuery query;
    query.DatabaseName = folder.path();
    query.SQL = QStringList {QStringLiteral("SELECT * FROM FTMOD01")};
    query.Open();
    // The row count must match, or rows the loop never reaches would go unchecked.
    ASSERT_EQ(query.RecordCount(), shape.rows.size());
    // The column reader is built once from the opened query and then follows the query's current
    // row.
    const SourceColumns columns(query);
    for (int row = 0; !query.Eof(); query.Next(), ++row) {
        const PrescriptionKey expected = keyOfRecord(currentSourceRecord(query));
        const PrescriptionKey key = columns.currentKey();
        EXPECT_EQ(key.vNumReceita, expected.vNumReceita) << "row " << row;
        EXPECT_EQ(key.vCodCliente, expected.vCodCliente) << "row " << row;
        EXPECT_EQ(key.vCodMedico, expected.vCodMedico) << "row " << row;
        EXPECT_EQ(key.vDataReceita, expected.vDataReceita) << "row " << row;
        EXPECT_EQ(key.vTratamento, expected.vTratamento) << "row " << row;
    }
}

// Longer than 60 characters and with non-ASCII letters, so both the cut and the decoding are
// exercised.
const QString kLongAccented
    = QStringLiteral("Lente multifocal com antirreflexo – revisão em seis meses, ótica Ângulo");

// Numbers: plain, signed, zero-led, not whole, out of range, blank; codes: short, exactly 8,
// longer, blank-led, empty, accented; dates: real and empty; treatments: longer than 60, accented,
// with trailing blanks, empty.
const QList<QStringList> kTextRows = {
    {"120", "123", "7", "20090305", kLongAccented},
    {"-7", "1234567890", "12345678", "20191225", "Ação  "},
    {"007", " 12", "", "", ""},
    {"12A", "", " ", "20200101", "x"},
    {"2147483648", "ÁÇ", "ção", "20200101", QString(75, u'é')},
    {"-2147483648", "12345678", "1", "20000229", QString(60, u'a')},
    {"123456789", "-", "+1", "20200101", QString(61, u'b')},
    {" 5", "5 ", "00", "20200101", "T"},
    {"", "", "", "", ""},
};

// The legacy shape's numbers: plain, signed, zero-led, fractions, blank.
const QList<QStringList> kNumericRows = {
    {"120", "123", "7", "20090305", kLongAccented},
    {"-7", "1234567890", "123456", "", "Ação"},
    {"0012", "", " 12", "20200101", ""},
    {"12.50", "ÁÇ", "1", "20200101", "x"},
    {"12.00", "1", "1", "20200101", "x"},
    {"-0", "1", "1", "20200101", "x"},
    {"1e3", "1", "1", "20200101", "x"},
    {"", "1", "1", "20200101", "x"},
    {"999999999", "1", "1", "20200101", "x"},
};

// Each shape changes one thing against the legacy layout: a numeric number column, a character
// number column, a UTF-8 side file, numeric codes with a character date, or Visual FoxPro
// nullable, binary and varchar fields.
const SourceShape kSourceShapes[] = {
    {"LegacyWindows1252",
        {{"COD_GER", 'N', 10, 2}, {"FT01CLI", 'C', 10}, {"COD_VEN", 'C', 6}, {"FT01ULTBA", 'D'},
            {"FT01LEN", 'C', 75}},
        {0x03, 0x03}, {}, kNumericRows},
    {"TextNumberIbm850",
        {{"COD_GER", 'C', 12}, {"FT01CLI", 'C', 10}, {"COD_VEN", 'C', 12}, {"FT01ULTBA", 'D'},
            {"FT01LEN", 'C', 160}},
        {0x03, 0x02}, {}, kTextRows},
    {"Utf8SideFile",
        {{"COD_GER", 'C', 12}, {"FT01CLI", 'C', 10}, {"COD_VEN", 'C', 12}, {"FT01ULTBA", 'D'},
            {"FT01LEN", 'C', 160}},
        {0x03, 0, "UTF-8"}, "UTF-8", kTextRows},
    {"NumericCodesAndTextDate",
        {{"COD_GER", 'N', 12}, {"FT01CLI", 'N', 12}, {"COD_VEN", 'N', 12}, {"FT01ULTBA", 'C', 10},
            {"FT01LEN", 'C', 75}},
        {0x03, 0x03}, {},
        {{"120", "123", "1234567890", "05/03/2009", "x"}, {"-5", "", "0", "", ""},
            {"1.5", "007", "-12", "25/12/2019", "y"}}},
    // Visual FoxPro: number and doctor nullable, client binary, treatment a varchar; _NullFlags
    // bit 0 the number's NULL, bit 1 the doctor's, bit 2 the treatment's length bit (unset).
    {"VisualFoxProNullsBinaryVarchar",
        {{"COD_GER", 'N', 10, 0, 0x02}, {"FT01CLI", 'C', 10, 0, 0x04}, {"COD_VEN", 'C', 6, 0, 0x02},
            {"FT01ULTBA", 'D'}, {"FT01LEN", 'V', 75}, {"_NullFlags", '0', 1, 0, 0x01}},
        {0x30, 0x03}, {},
        {{"120", "Ação", "7", "20090305", kLongAccented, "0"}, {"5", "123", "7", "", "Ação", "3"},
            {"", "", "", "", "", "1"}}},
};

INSTANTIATE_TEST_SUITE_P(Correction, KeyOfCurrentRecord, ::testing::ValuesIn(kSourceShapes),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST_P(CorrectionTest, DeletesTheOrphansHeadersMatchingAllFiveValues)
{
    const QString longTreatment
        = QStringLiteral("Lente multifocal com antirreflexo – revisão em seis meses e retorno ao médico!");
    // The treatment must be longer than 60 characters for record 3 to test the cut.
    ASSERT_GT(longTreatment.size(), 60);
    writeSource(
        {
            {"1", "123", "7", "20090305", "Miopia"},  // plain orphan
            {"2", "1234567890", "12345678901", "20191225", "Ação"},  // codes cut to 8 before padding
            {"3", " 12", "", "", longTreatment},  // blank kept; empty code; empty date
            {"12A", "500", "1", "20200101", "Número inválido"},  // prescription number 0
            {"5", "900", "1", "20200101", "Só na origem"},  // nothing to delete
            {"6", "1", "1", "20200101", "Cliente existe"},  // has a client: not an orphan
            {"7", "800", "1", "20200101", "Diferente"},  // the destination differs
            {"8", "800", "1", "20200101", "Receita excluída", true},  // marked deleted: not a row
        },
        {"1"});
    destination.insertPrescription(1, "00000123", "00000007", QDate(2009, 3, 5), "Miopia");
    destination.insertPrescription(2, "12345678", "12345678", QDate(2019, 12, 25), "Ação");
    // An empty source date matches a stored date of 30/12/1899.
    destination.insertPrescription(3, "00000 12", "00000000", QDate(1899, 12, 30), longTreatment.left(60));
    // Record "12A" has prescription number 0, so it deletes row 0.
    destination.insertPrescription(0, "00000500", "00000001", QDate(2020, 1, 1), "Número inválido");
    destination.insertPrescription(6, "00000001", "00000001", QDate(2020, 1, 1), "Cliente existe");
    // The treatment differs only in case, and the row stays, so the comparison is case-sensitive.
    destination.insertPrescription(7, "00000800", "00000001", QDate(2020, 1, 1), "diferente");
    destination.insertPrescription(8, "00000800", "00000001", QDate(2020, 1, 1), "Receita excluída");
    // Number 9 has no source record, and a NULL date matches nothing.
    destination.insertPrescription(9, "00000800", "00000001", QDate(), "Diferente");  // NULL date

    EXPECT_TRUE(run());

    EXPECT_EQ(remaining(), (QList<qint64> {6, 7, 8, 9}));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Information);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Correção concluída com sucesso!"));
    // One counter line per orphan, from 1 of 6 to 6 of 6.
    EXPECT_EQ(screen.lines.first(), counterLine(1, 6));
    EXPECT_EQ(screen.lines.last(), counterLine(6, 6));
    EXPECT_EQ(screen.maxAtLine.first(), 6);  // the count is known before the first record
    // After a successful run the caption is cleared and the gauge is reset to zero.
    EXPECT_TRUE(screen.Caption().isEmpty());
    EXPECT_EQ(screen.Progress(), 0);
    EXPECT_EQ(screen.MaxValue(), 0);
    EXPECT_FALSE(db->DefaultTransaction()->InTransaction());

    // A second run goes through the same records and deletes nothing more.
    EXPECT_TRUE(run());
    EXPECT_EQ(remaining(), (QList<qint64> {6, 7, 8, 9}));
    EXPECT_EQ(boxes.shown.size(), 2);
}

TEST_P(CorrectionTest, ADeletedClientMakesItsPrescriptionsOrphans)
{
    // Clients "10" and "20" are written, and index 1 ("20") gets the deletion mark. A client with
    // that mark counts as missing, so record 2 is an orphan.
    writeSource({{"1", "10", "1", "20200101", "A"}, {"2", "20", "1", "20200101", "B"}}, {"10", "20"}, {1});
    destination.insertPrescription(1, "00000010", "00000001", QDate(2020, 1, 1), "A");
    destination.insertPrescription(2, "00000020", "00000001", QDate(2020, 1, 1), "B");
    EXPECT_TRUE(run());
    // Only prescription 2 was deleted.
    EXPECT_EQ(remaining(), QList<qint64> {1});
}

TEST_P(CorrectionTest, MatchesAccentedTextsFromEitherCodePageAndLowerCaseFileNames)
{
    // Each pass starts from an emptied source folder and reinserts the row, because the previous
    // pass deleted it.
    for (const auto& [codePage, mark] :
        {std::pair<QByteArray, quint8> {"IBM850", 0x02}, {"windows-1252", 0x03}}) {
        QDir(source.path()).removeRecursively();
        QDir().mkpath(source.path());
        // The lower-case file name must still be found.
        writeSource({{"1", "9", "1", "20200101", "Correção óptica, Ângulo"}}, {"1"}, {}, codePage, mark,
            QStringLiteral("ftmod01.dbf"));
        destination.insertPrescription(
            1, "00000009", "00000001", QDate(2020, 1, 1), "Correção óptica, Ângulo");
        EXPECT_TRUE(run()) << codePage.constData();
        EXPECT_TRUE(remaining().isEmpty()) << codePage.constData();
    }
}

TEST_P(CorrectionTest, ComparesTheDateUnderMonthFirstSettingsToo)
{
    ScopedFormatSettings monthFirst(settings("mm/dd/yyyy"));
    // Record 3 is 3 May 2009, while row 3 holds 5 March 2009. Under month-first settings a date
    // text read back the wrong way round would make them equal.
    writeSource({{"1", "9", "1", "20090305", "A"}, {"2", "9", "1", "20191225", "B"},
                    {"3", "9", "1", "20090503", "C"}},
        {"1"});
    destination.insertPrescription(1, "00000009", "00000001", QDate(2009, 3, 5), "A");
    destination.insertPrescription(2, "00000009", "00000001", QDate(2019, 12, 25), "B");
    destination.insertPrescription(
        3, "00000009", "00000001", QDate(2009, 3, 5), "C");  // day and month swapped
    EXPECT_TRUE(run()) << (boxes.shown.isEmpty() ? "" : boxes.shown[0].text.toStdString());
    // Rows 1 and 2 match their records exactly and are deleted; row 3 stays.
    EXPECT_EQ(remaining(), QList<qint64> {3});
}

TEST_P(CorrectionTest, NoOrphansCommitsNothingAndSucceeds)
{
    writeSource({{"1", "1", "1", "20200101", "A"}}, {"1"});
    destination.insertPrescription(1, "00000001", "00000001", QDate(2020, 1, 1), "A");
    EXPECT_TRUE(run());
    // With no orphans no counter line is ever shown and the gauge maximum stays 0, yet the run
    // still reports success.
    EXPECT_TRUE(screen.lines.isEmpty());
    EXPECT_EQ(screen.MaxValue(), 0);
    EXPECT_EQ(remaining(), QList<qint64> {1});
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, kMensagemSucesso);
}

TEST_P(CorrectionTest, AFailureInTheMiddleUndoesTheEarlierDeletes)
{
    QList<Source> records;
    for (int i = 1; i <= 5; ++i) {
        records.append({QString::number(i), "9", "1", "20200101", "T"});
        destination.insertPrescription(i, "00000009", "00000001", QDate(2020, 1, 1), "T");
    }
    writeSource(records, {"1"});
    // Refuses the delete of prescription 3, after 1 and 2 have already been deleted in the same
    // transaction.
    destination.failDeletesOf(3);
    triggersOff();
    // A caption set before the run, so the test can see the run replace it.
    screen.SetCaption(QStringLiteral("antes"));

    EXPECT_FALSE(run());

    // The earlier deletes of 1 and 2 are rolled back too, so all five rows remain.
    expectFailure(QStringLiteral("Receita bloqueada para exclusão"), {1, 2, 3, 4, 5});
    EXPECT_EQ(screen.Caption(), counterLine(3, 5));  // the line of the record that failed stays
}

TEST_P(CorrectionTest, MissingOrDamagedSourceTablesFailBeforeAnyDelete)
{
    destination.insertPrescription(1, "00000009", "00000001", QDate(2020, 1, 1), "T");
    QList<Source> records;
    // 50 records make the file large enough that cutting 200 bytes damages rows and not only the
    // header.
    for (int i = 1; i <= 50; ++i)
        records.append({"1", "9", "1", "20200101", "T"});
    writeSource(records, {"1"});
    const QString mod = source.filePath(QStringLiteral("FTMOD01.DBF"));
    QFile file(mod);
    const qint64 size = file.size();

    struct Damage {
        const char* name;
        std::function<void()> apply;
        QString fragment;
    } damages[] = {
        {"truncated", [&] { QFile::resize(mod, size - 200); }, QStringLiteral("FTMOD01")},
        {"lying record count",
            [&] {
                QFile f(mod);
                f.open(QIODevice::ReadWrite);
                // In the dBase header the record count is stored from byte 4, so this overwrites
                // the count without changing the rows that follow.
                f.seek(4);
                f.write("\xff\x00\x00\x00", 4);
            },
            QStringLiteral("FTMOD01")},
        {"garbage",
            [&] {
                QFile f(mod);
                f.open(QIODevice::WriteOnly | QIODevice::Truncate);
                f.write(QByteArray(4000, 'x'));
            },
            QStringLiteral("FTMOD01")},
        {"missing table", [&] { QFile::remove(mod); }, QStringLiteral("FTMOD01")},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Each damage starts from freshly written, intact tables.
        writeSource(records, {"1"});
        damage.apply();
        boxes.shown.clear();
        triggersOff();
        EXPECT_FALSE(run());
        // Every damage is reported with the table's name, and row 1 is left in place.
        expectFailure(damage.fragment, {1});
        // The failure comes before the first counter line, so no record was processed.
        EXPECT_TRUE(screen.lines.isEmpty());
    }
}

// The store's system writes its tables while the run works, and may set their modification
// time back. A table written after the read deletes nothing: the orphans it gave may have
// gained their client since.
TEST_P(CorrectionTest, ASourceTableChangedBeforeTheCommitFailsTheRunWithNothingDeleted)
{
    const QString prescriptions = source.filePath(QStringLiteral("FTMOD01.DBF"));
    const QString clients = source.filePath(QStringLiteral("FTCLI01.DBF"));
    const QList<Source> records = {{"1", "9", "1", "20200101", "A"}, {"2", "8", "1", "20200101", "B"}};
    const struct {
        const char* name;
        std::function<void()> change;
        QString changed;
    } cases[] = {
        // Client 9 takes the place of client 1, in as many bytes.
        {"FTCLI01 rewritten in place, the modification time put back",
            [&] {
                // FTCLI01 is rewritten with the same number of bytes and its modification time is
                // put back, so neither its size nor its time reveals the change.
                writeKeepingModificationTime(clients, [&] {
                    DbfWriteOptions options;
                    options.codePageMark = 0x03;
                    DbfWriter cli(clients, {{QStringLiteral("COD_CLI"), 'C', 10}}, options);
                    cli.addRow({"9"});
                    cli.finish();
                });
            },
            clients},
        {"FTMOD01 cut",
            [&] { ASSERT_TRUE(QFile::resize(prescriptions, QFileInfo(prescriptions).size() - 1)); },
            prescriptions},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSource(records, {"1"});
        destination.insertPrescription(1, "00000009", "00000001", QDate(2020, 1, 1), "A");
        destination.insertPrescription(2, "00000008", "00000001", QDate(2020, 1, 1), "B");
        triggersOff();
        boxes.shown.clear();
        screen.lines.clear();
        // After the read: the first record's line is shown once the query has given its rows.
        screen.onNewLine = [&] {
            if (screen.lines.size() == 1)
                c.change();
        };
        CorrectionStatistics statistics;
        TClassesConversaoController controller(options(), &statistics);

        EXPECT_FALSE(
            controller.FEfetuaConversao(source.path(), db.get(), db->DefaultTransaction(), &screen, &screen));

        const QString reason
            = QStringLiteral("A tabela %1 foi alterada por outro programa enquanto era usada; "
                             "nada foi removido. Rode a correção de novo com a loja parada.")
                  .arg(QDir::toNativeSeparators(c.changed));
        expectFailure(reason, {1, 2});
        EXPECT_EQ(boxes.shown.value(0).text.toStdString(), (kPrefixoErro + reason).toStdString());
        // Both records were processed and deleted before the change was found at commit time; the
        // rollback restored rows 1 and 2.
        EXPECT_EQ(screen.lines.size(), 2);  // both deletes ran, and were rolled back
        try {
            // The statistics keep the failure as an exception pointer; rethrowing it shows its
            // type and kind.
            std::rethrow_exception(statistics.failure);
        } catch (const SourceError& error) {
            EXPECT_EQ(error.kind(), SourceErrorKind::ChangedTable);
            EXPECT_EQ(error.message().toStdString(), reason.toStdString());
        } catch (...) {
            ADD_FAILURE() << "not a source error";
        }
        // Clears the hook and the table, so the next case can insert prescriptions 1 and 2 again.
        screen.onNewLine = nullptr;
        destination.exec(QStringLiteral("delete from CAB_RECEITAOFTALMOLOGICA"));
    }
}

TEST_P(CorrectionTest, NumericCodesWithDecimalsGiveTheirWholeNumbers)
{
    // COD_GER N(10,2) holding 12.00 is prescription 12, not 0; the codes read as 123 and 7.
    {
        DbfWriter mod(source.filePath(QStringLiteral("FTMOD01.DBF")),
            {{QStringLiteral("COD_GER"), 'N', 10, 2}, {QStringLiteral("FT01CLI"), 'N', 10, 2},
                {QStringLiteral("COD_VEN"), 'N', 8, 1}, {QStringLiteral("FT01ULTBA"), 'D'},
                {QStringLiteral("FT01LEN"), 'C', 80}});
        // 12.00 reads as 12, 123.00 as client 00000123, and 7.0 as doctor 00000007.
        mod.addRow({"12.00", "123.00", "7.0", "20090305", "Miopia"});
        mod.addRow({"13.00", "5.00", "7.0", "20090305", "Miopia"});  // client 5 exists
        mod.finish();
        DbfWriter cli(
            source.filePath(QStringLiteral("FTCLI01.DBF")), {{QStringLiteral("COD_CLI"), 'N', 10, 2}});
        // The client table is numeric too, so 5.00 matches record 13's client and that record is
        // no orphan.
        cli.addRow({"5.00"});
        cli.finish();
    }
    for (const qint32 numero : {0, 12, 13})
        destination.insertPrescription(
            numero, numero == 13 ? "00000005" : "00000123", "00000007", QDate(2009, 3, 5), "Miopia");

    EXPECT_TRUE(run()) << (boxes.shown.isEmpty() ? "" : boxes.shown[0].text.toStdString());

    // Row 0 stays, so 12.00 was not read as an invalid number; row 12 is gone and row 13 kept its
    // client.
    EXPECT_EQ(remaining(), (QList<qint64> {0, 13}));
}

TEST_P(CorrectionTest, ARecordWithATextOutsideWindows1252IsSkippedAndCounted)
{
    // A box-drawing character of a code page 850 table: no Windows-1252 row can hold it.
    writeSource({{"1", "9", "1", "20200101", "Lente ─ bifocal"}, {"2", "9", "1", "20200101", "Miopia"}},
        {"1"}, {}, "IBM850", 0x02);
    // The stored treatment uses a plain hyphen, so nothing should match record 1 even if it were
    // read.
    destination.insertPrescription(1, "00000009", "00000001", QDate(2020, 1, 1), "Lente - bifocal");
    destination.insertPrescription(2, "00000009", "00000001", QDate(2020, 1, 1), "Miopia");
    CorrectionStatistics statistics;
    TClassesConversaoController controller(options(), &statistics);

    EXPECT_TRUE(
        controller.FEfetuaConversao(source.path(), db.get(), db->DefaultTransaction(), &screen, &screen));

    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, kMensagemSucesso);
    EXPECT_EQ(remaining(), QList<qint64> {1});
    // The record that cannot be represented is skipped and counted, and the run still succeeds,
    // deleting record 2's row.
    EXPECT_EQ(statistics.skippedRecords, 1);
    EXPECT_EQ(statistics.deletedRows, 1);
    // Writing such a text stays an error, of its own kind.
    TIBQuery insert(db.get());
    insert.SQL = {QStringLiteral("update CAB_RECEITAOFTALMOLOGICA set TRATAMENTO = :T where NUMRECEITA = 1")};
    insert.ParamByName(QStringLiteral("T")).SetAsString(QStringLiteral("Lente ─ bifocal"));
    // Storing the same text directly is refused with UnstorableTextError.
    EXPECT_THROW(insert.ExecSQL(), UnstorableTextError);
}

TEST_P(CorrectionTest, TheOutcomeDoesNotDependOnHowManyRecordsAnExecutionCarries)
{
    writeSource(
        {
            {"1", "9", "1", "20200101", "A"},
            {"1", "9", "1", "20200101", "A"},  // the same values again: nothing left to delete
            {"3", "9", "1", "20200101", "Só na origem"},
            {"4", "9", "1", "20200101", "Lente ─ bifocal"},  // skipped, between batched records
            {"5", "9", "1", "20200101", "B"},
        },
        {"1"}, {}, "IBM850", 0x02);
    // Prescription 6 has no source record and must survive.
    for (const auto& [numero, tratamento] : {std::pair {1, "A"}, {5, "B"}, {6, "A"}})
        destination.insertPrescription(numero, "00000009", "00000001", QDate(2020, 1, 1), tratamento);
    CorrectionStatistics statistics;
    TClassesConversaoController controller(options(), &statistics);

    EXPECT_TRUE(
        controller.FEfetuaConversao(source.path(), db.get(), db->DefaultTransaction(), &screen, &screen));

    EXPECT_EQ(remaining(), QList<qint64> {6});
    // Five orphans: the second record 1 finds nothing left, and record 3 has no row, hence two
    // unmatched. Record 4 is skipped.
    EXPECT_EQ(statistics.orphanRecords, 5);
    EXPECT_EQ(statistics.deletedRows, 2);
    EXPECT_EQ(statistics.unmatchedOrphans, 2);
    EXPECT_EQ(statistics.skippedRecords, 1);
    // Record by record (the run's own choice embedded) four statements; in pairs (1 2) and (3 5);
    // in one batch of 64.
    EXPECT_EQ(statistics.deleteExecutions, GetParam() == 0 ? 4 : GetParam() == 2 ? 2 : 1);
    // Each of the five records gets its counter line, the skipped one included.
    EXPECT_EQ(screen.lines.size(), 5);
}

// The one way a batch differs from single deletes is how many statements it sends. Each run
// below goes record by record, in batches of two (the last one short) and in batches of 64, on
// its own copy of one destination whose deletes log, in an autonomous
// transaction, every row they are about to remove (a side effect no roll-back undoes), with
// the restore file on.
class BatchesLikeSingleDeletesTest : public ::testing::Test {
protected:
    struct Outcome {
        bool ok = false;
        QStringList rows;  // what the run left committed
        QList<qint64> statistics;
        qint64 executions = 0;
        QStringList restoreFiles;  // name, then contents, of each
        QStringList logged;
        QString lastLine;
        QString box;
    };

    // failing: the scenario's set-up of a failing delete, on the run's destination.
    Outcome runWith(int recordsPerExecution, const std::function<void(DestinationDatabase&)>& failing)
    {
        // Each call builds its own destination, so every run starts from the same six
        // prescriptions.
        DestinationDatabase destination;
        for (const auto& [numero, tratamento] :
            {std::pair {1, "A"}, {2, "B"}, {5, "C"}, {6, "D"}, {7, "E"}, {8, "F"}})
            destination.insertPrescription(numero, "00000009", "00000001", QDate(2020, 1, 1), tratamento);
        destination.exec(QStringLiteral("create table LOG_APAGADAS (NUMRECEITA integer)"));
        // Moves the test's delete trigger to position 10 so that LOG_APAGA, at position 0, runs
        // before it. Every attempted delete is logged, even one that is then refused.
        destination.exec(QStringLiteral("alter trigger CAB_RECEITA_BD_TESTE position 10"));
        destination.exec(QStringLiteral(
            "create trigger LOG_APAGA for CAB_RECEITAOFTALMOLOGICA active before delete position 0 as begin "
            "in autonomous transaction do insert into LOG_APAGADAS (NUMRECEITA) values (old.NUMRECEITA); "
            "end"));
        failing(destination);
        QTemporaryDir restore;
        CorrectionStatistics statistics;
        CorrectionOptions options;
        options.recordsPerExecution = recordsPerExecution;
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
        outcome.rows = destination.rows(QStringLiteral(
            "select NUMRECEITA, CODCLIENTE, TRATAMENTO from CAB_RECEITAOFTALMOLOGICA order by NUMRECEITA"));
        outcome.statistics = {statistics.orphanRecords, statistics.deletedRows, statistics.unmatchedOrphans,
            statistics.skippedRecords};
        outcome.executions = statistics.deleteExecutions;
        for (const QString& name : QDir(restore.path()).entryList(QDir::Files)) {
            QFile file(QDir(restore.path()).filePath(name));
            file.open(QIODevice::ReadOnly);
            // Each restore file is kept as its name without the folder, followed by its
            // statements, so two runs can be compared file by file.
            outcome.restoreFiles << restoreFileNameWithoutFolder(name) << restoreStatements(file.readAll());
        }
        outcome.logged
            = destination.rows(QStringLiteral("select NUMRECEITA from LOG_APAGADAS order by NUMRECEITA"));
        // value() gives an empty text when no line was shown.
        outcome.lastLine = screen.lines.value(screen.lines.size() - 1);
        outcome.box = boxes.shown.value(0).text;
        return outcome;
    }

    ScopedFormatSettings dayFirst {settings("dd/mm/yyyy")};
    // A fixed clock gives every run the same restore file name.
    ScopedNow clock {QDateTime(QDate(2026, 12, 17), QTime(4, 55, 12))};
    QTemporaryDir source;
};

TEST_F(BatchesLikeSingleDeletesTest, EveryWayOfSendingTheDeletesLeavesTheSameTraces)
{
    {
        DbfWriteOptions cp850;
        cp850.codePageMark = 0x02;
        cp850.codePage = "IBM850";
        DbfWriter mod(source.filePath(QStringLiteral("FTMOD01.DBF")),
            {{QStringLiteral("COD_GER"), 'C', 8}, {QStringLiteral("FT01CLI"), 'C', 10},
                {QStringLiteral("COD_VEN"), 'C', 12}, {QStringLiteral("FT01ULTBA"), 'D'},
                {QStringLiteral("FT01LEN"), 'C', 80}},
            cp850);
        // Eight records: 2 repeats, 3 has no row, and 4 holds a character the run skips. Row 8 has
        // no record and stays.
        for (const auto& [numero, tratamento] : {std::pair {"1", "A"}, {"2", "B"}, {"2", "B"},
                 {"3", "Só aqui"}, {"4", "Lente ─ bifocal"}, {"5", "C"}, {"6", "D"}, {"7", "E"}})
            mod.addRow({numero, "9", "1", "20200101", tratamento});
        mod.finish();
        DbfWriter cli(
            source.filePath(QStringLiteral("FTCLI01.DBF")), {{QStringLiteral("COD_CLI"), 'C', 10}}, cp850);
        cli.addRow({"1"});
        cli.finish();
    }
    const struct {
        const char* name;
        std::function<void(DestinationDatabase&)> failing;
        bool ok;
        qint32 lastRecord;
    } scenarios[] = {
        {"every delete goes through", [](DestinationDatabase&) {}, true, 8},
        {"the seventh record is refused", [](DestinationDatabase& d) { d.failDeletesOf(6); }, false, 7},
        // Alone, its second attempt would go through; a run has only one.
        {"the sixth record fails once", [](DestinationDatabase& d) { d.failFirstDeleteOf(5); }, false, 6},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        const Outcome single = runWith(1, scenario.failing);
        EXPECT_EQ(single.ok, scenario.ok) << single.box.toStdString();
        EXPECT_EQ(single.lastLine, counterLine(scenario.lastRecord, 8));
        // A restore file is written only when the run succeeds.
        EXPECT_EQ(single.restoreFiles.isEmpty(), !scenario.ok);
        if (scenario.ok) {  // named by the one clock
            EXPECT_EQ(single.restoreFiles.value(0), QStringLiteral("DESTINO_2026-12-17_04-55-12.sql"));
        }
        for (const int records : {2, 64}) {
            SCOPED_TRACE(records == 2 ? "batches of two" : "batches of 64");
            const Outcome batched = runWith(records, scenario.failing);
            EXPECT_EQ(batched.ok, single.ok) << batched.box.toStdString();
            EXPECT_EQ(batched.rows, single.rows);
            EXPECT_EQ(batched.statistics, single.statistics);
            // Batched for real, not gone through one by one after a refused batch.
            EXPECT_LT(batched.executions, single.executions);
            EXPECT_EQ(batched.restoreFiles, single.restoreFiles);
            EXPECT_EQ(batched.logged, single.logged);
            EXPECT_EQ(batched.lastLine, single.lastLine);
            EXPECT_EQ(batched.box.isEmpty(), single.box.isEmpty());
            EXPECT_TRUE(
                batched.box.contains(QStringLiteral("Receita bloqueada para exclusão")) || scenario.ok)
                << batched.box.toStdString();
        }
    }
}
