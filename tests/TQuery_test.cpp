/*
 * Exercises TQuery, which opens dBase tables in the folder named by DatabaseName and runs the
 * statement in SQL, most often the left join of FTMOD01 with FTCLI01 that keeps prescriptions
 * without a client. Each fixture test writes the two tables into a temporary folder with
 * writeTable or writePair. It then calls Open, walks the rows with Eof, Next and FieldByName, and
 * compares them as text through show so that a failure prints the values. Errors are read through
 * errorOf, which catches the SourceError thrown by Open and checks that the query stayed inactive.
 * The last test reaches past TQuery into the join's KeySet to show that a hash match is confirmed
 * byte by byte.
 */
#include "correction/OrphanPrescriptions.h"
#include "platform/Error.h"
#include "platform/FormatSettings.h"
#include "platform/dbf/TQuery.h"
#include "platform/dbf/detail/KeySet.h"
#include "testing/DbfWriter.h"
#include "testing/ScopedState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Folder of prebuilt tables, with one subfolder per encoding; TEST_DATA_DIR is joined to the
// literal at compile time.
const QString kFixtures = QStringLiteral(TEST_DATA_DIR "/dbf");

// Rows as readable text, so that a failure shows the values.
std::string show(const QList<QStringList>& rows)
{
    QStringList lines;
    // Each row becomes one bracketed line with its values between " | ", so an empty value still
    // shows as a gap between bars.
    for (const QStringList& row : rows)
        lines << "[" + row.join(" | ") + "]";
    // Plain std::string on both sides lets EXPECT_EQ compare and print the whole listing when the
    // rows differ.
    return lines.join('\n').toStdString();
}

// One table to write: its field definitions, the rows as text in field order, and the positions of
// rows to mark deleted. The defaulted members let tests brace-initialise it with only fields and
// rows.
struct Table {
    QList<DbfFieldDefinition> fields;
    QList<QStringList> rows;
    // Indices into rows, counted from 0, whose records are written with the deleted mark.
    QList<int> deletedRows = {};
    DbfWriteOptions options = {};
};

// Writes every row in order, telling the writer whether its index is listed in deletedRows, then
// calls finish. Tests call it again on the same path to overwrite a table between cases.
void writeTable(const QString& path, const Table& table)
{
    DbfWriter writer(path, table.fields, table.options);
    for (int i = 0; i < table.rows.size(); ++i)
        writer.addRow(table.rows[i], table.deletedRows.contains(i));
    writer.finish();
}

// The values of each row under the given columns.
QList<QStringList> rowsOf(TQuery& query, const QStringList& columns)
{
    // Consumes the cursor: afterwards the query sits at Eof, so a second call on the same open
    // query yields no rows.
    QList<QStringList> rows;
    for (; !query.Eof(); query.Next()) {
        QStringList row;
        for (const QString& column : columns)
            row << query.FieldByName(column).AsString();
        rows << row;
    }
    return rows;
}

// Opens the query and returns the SourceError message, storing its kind through kind when one is
// given. When Open succeeds it returns the marker "<opened>" and leaves the query open, so a
// comparison with an expected message fails visibly instead of throwing.
QString errorOf(TQuery& query, SourceErrorKind* kind = nullptr)
{
    try {
        query.Open();
    } catch (const SourceError& error) {
        // A failed Open must leave the query inactive, so the next Open in the same test starts
        // from nothing.
        EXPECT_FALSE(query.Active());
        if (kind)
            *kind = error.kind();
        return error.message();
    }
    return QStringLiteral("<opened>");
}

// The kind of the error that stops Open; fails the test when it opens.
SourceErrorKind errorKindOf(TQuery& query)
{
    // This value only survives if Open succeeds, and the EXPECT_NE below then fails the test
    // anyway.
    SourceErrorKind kind = SourceErrorKind::ReadError;
    const QString message = errorOf(query, &kind);
    EXPECT_NE(message, QStringLiteral("<opened>"));
    return kind;
}

// Each test gets a fresh temporary folder as DatabaseName and the run's orphan statement as SQL.
// The ScopedFormatSettings member is declared before query_, so it is constructed before the query
// and destroyed after it.
class TQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops the test before any table is written if the temporary folder could not be made.
        ASSERT_TRUE(dir_.isValid());
        query_.DatabaseName = dir_.path();
        // Tests that need another statement overwrite SQL after SetUp.
        query_.SQL = QStringList {QString::fromLatin1(kOrphanPrescriptionsStatement)};
    }

    // FTMOD01 with the client codes given, numbered 1, 2, ... in COD_GER; FTCLI01 with the codes given.
    void writePair(const DbfFieldDefinition& leftKey, const QStringList& leftCodes,
        const DbfFieldDefinition& rightKey, const QStringList& rightCodes)
    {
        // COD_GER numbers the rows from 1, so that each case can name its orphans by position; for
        // example leftCodes {"12", "13"} gives the rows (1, 12) and (2, 13).
        Table left {{{"COD_GER", 'N', 6}, leftKey}, {}};
        for (int i = 0; i < leftCodes.size(); ++i)
            left.rows << QStringList {QString::number(i + 1), leftCodes[i]};
        // The client table holds only the key column.
        Table right {{rightKey}, {}};
        for (const QString& code : rightCodes)
            right.rows << QStringList {code};
        // Both files are rewritten on every call, so a loop of cases can reuse the fixture's
        // folder and query.
        writeTable(dir_.filePath("FTMOD01.DBF"), left);
        writeTable(dir_.filePath("FTCLI01.DBF"), right);
    }

    ScopedFormatSettings standardSettings_ {FormatSettings {}};
    QTemporaryDir dir_;
    TQuery query_;
};

// Both fixture folders hold the same tables in different formats, and each must yield the same
// four orphans in file order. The expected values keep the leading blanks of text keys such as "
// 12", and the joined FTCLI01 columns come back empty or null because no client matched.
TEST_F(TQueryTest, YieldsTheOrphansOfTheIndependentFixturesInFileOrder)
{
    const QString longTreatment
        = QStringLiteral("Lente multifocal com antirreflexo, filtro azul e correção de astigmatismo ok");
    const QList<QStringList> expected = {
        {"102", "00000003", "00000011", "2010-12-31", "Óculos de leitura ação", ""},
        {"103", "00000099", "  12", "1899-12-30", "  recuo à esquerda", ""},
        {"106", " 12", "00000010", "2013-07-14", "Chave com branco à esquerda", ""},
        {"107", "00000007", "1234567890", "1999-01-01", longTreatment, ""},
    };
    // cp850: dBase III, code page 850, upper-case names; cp1252: Visual FoxPro, code page 1252, lower-case
    // names.
    for (const char* folder : {"cp850", "cp1252"}) {
        SCOPED_TRACE(folder);
        // A separate query per folder, pointed at the prebuilt fixtures rather than at the
        // fixture's temporary folder.
        TQuery query;
        query.DatabaseName = kFixtures + '/' + folder;
        query.SQL = QStringList {QString::fromLatin1(kOrphanPrescriptionsStatement)};
        query.Open();
        EXPECT_EQ(query.RecordCount(), 4);
        // The names come out upper-case for both folders, even though the cp1252 tables store them
        // lower-case, with the left table's columns first and then the right table's.
        EXPECT_EQ(query.fieldNames(),
            QStringList(
                {"COD_GER", "FT01CLI", "COD_VEN", "FT01ULTBA", "FT01LEN", "COD_CLI", "NOME", "CIDADE"}));
        QList<QStringList> rows;
        for (; !query.Eof(); query.Next()) {
            // FieldByName matches names regardless of case ("ft01cli") and also accepts a
            // table-qualified name ("FTCLI01.COD_CLI").
            rows << QStringList {query.FieldByName("COD_GER").AsString(),
                query.FieldByName("ft01cli").AsString(), query.FieldByName("COD_VEN").AsString(),
                query.FieldByName("FT01ULTBA").AsDateTime().toString(Qt::ISODate),
                query.FieldByName("FT01LEN").AsString(), query.FieldByName("FTCLI01.COD_CLI").AsString()};
            EXPECT_TRUE(query.FieldByName("NOME").IsNull());
        }
        EXPECT_EQ(show(rows), show(expected));
    }
}

// Each case writes a fresh pair of tables and lists, by COD_GER, the prescriptions whose key
// matches no client under the engine's comparison rules.
TEST_F(TQueryTest, ComparesKeysAsTheSqlEngineWould)
{
    struct Case {
        const char* name;
        DbfFieldDefinition leftKey;
        QStringList left;
        DbfFieldDefinition rightKey;
        QStringList right;
        QStringList orphans;  // COD_GER of the rows yielded
    };
    // Worked case: left keys "12", " 12", "ab", "AB" against clients "12", "ab". Rows 1 and 3
    // match, " 12" differs by its leading blank and "AB" by its case, so the orphans are 2 and 4.
    // In the long case, row 1 (blank) matches the blank client, while all fifteen "13" rows and
    // "12A" are orphans, which gives rows 2 to 17.
    const Case cases[] = {
        {"texts: trailing blanks do not count, leading blanks and case do", {"FT01CLI", 'C', 4},
            {"12", " 12", "ab", "AB"}, {"COD_CLI", 'C', 10}, {"12", "ab"}, {"2", "4"}},
        {"numbers by value", {"FT01CLI", 'N', 6, 1}, {"12.0", "-0.0", "13.5", "7"}, {"COD_CLI", 'N', 4},
            {"12", "0", "7"}, {"3"}},
        {"numbers with decimals against numbers", {"FT01CLI", 'N', 10, 2}, {"12.00", "12.50", "7.00"},
            {"COD_CLI", 'N', 10, 3}, {"12.000", "7"}, {"2"}},
        {"numbers with decimals against texts", {"FT01CLI", 'N', 10, 2}, {"12.00", "12.50", "7.00"},
            {"COD_CLI", 'C', 8}, {"12", "12.5"}, {"3"}},
        {"texts against numbers with decimals", {"FT01CLI", 'C', 8}, {"12", "12.5", "7", "7.0"},
            {"COD_CLI", 'N', 10, 2}, {"12.00", "7.00"}, {"2"}},
        {"text with number: the text read as a number", {"FT01CLI", 'C', 8}, {"0012", " 12", "12A", "13"},
            {"COD_CLI", 'N', 4}, {"12"}, {"3", "4"}},
        {"a text that is no number matches nothing, not even in the place of a blank read before it",
            {"FT01CLI", 'C', 8}, QStringList {""} + QStringList(15, "13") + QStringList {"12A"},
            {"COD_CLI", 'N', 4}, {"", "12"},
            {"2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17"}},
        {"number with text: texts that are no number match nothing", {"FT01CLI", 'N', 4}, {"12", "13"},
            {"COD_CLI", 'C', 8}, {"0012", "x"}, {"2"}},
        {"integer with number", {"FT01CLI", 'I'}, {"12", "5"}, {"COD_CLI", 'N', 4}, {"12"}, {"2"}},
        {"currency with number", {"FT01CLI", 'Y'}, {"1.5", "2"}, {"COD_CLI", 'N', 5, 2}, {"1.50"}, {"2"}},
        {"a blank text matches a blank client code", {"FT01CLI", 'C', 8}, {"", "1"}, {"COD_CLI", 'C', 8},
            {"", "2"}, {"2"}},
        {"a blank text without a blank client code is an orphan", {"FT01CLI", 'C', 8}, {"", "1"},
            {"COD_CLI", 'C', 8}, {"1"}, {"1"}},
        {"a blank number matches a blank client code", {"FT01CLI", 'N', 4}, {"", "1"}, {"COD_CLI", 'N', 4},
            {"", "1"}, {}},
        {"dates", {"FT01CLI", 'D'}, {"20090305", ""}, {"COD_CLI", 'D'}, {"20090305"}, {"2"}},
        {"no orphans", {"FT01CLI", 'C', 8}, {"1", "2"}, {"COD_CLI", 'C', 8}, {"2", "1"}, {}},
        {"no clients", {"FT01CLI", 'C', 8}, {"1", "2"}, {"COD_CLI", 'C', 8}, {}, {"1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Open runs again on the same query for every case without a Close in between, which
        // relies on Open rereading the newly written tables.
        writePair(c.leftKey, c.left, c.rightKey, c.right);
        query_.Open();
        // RecordCount is already known right after Open, before any row is read.
        EXPECT_EQ(query_.RecordCount(), c.orphans.size());
        QStringList orphans;
        for (const QStringList& row : rowsOf(query_, {"COD_GER"}))
            orphans << row;
        EXPECT_EQ(orphans.join(' ').toStdString(), c.orphans.join(' ').toStdString());
    }
}

// A date key has no comparison rule against a text key, so Open refuses with UnsupportedFormat and
// a message naming both columns with their type letters.
TEST_F(TQueryTest, KeysOfUnrelatedTypesAreAnError)
{
    writePair({"FT01CLI", 'D'}, {"20090305"}, {"COD_CLI", 'C', 8}, {"20090305"});
    // errorKindOf and errorOf each call Open, so the failure is produced twice.
    EXPECT_EQ(errorKindOf(query_), SourceErrorKind::UnsupportedFormat);
    EXPECT_EQ(
        errorOf(query_), "FTMOD01.FT01CLI (tipo D) não pode ser comparado com FTCLI01.COD_CLI (tipo C)");
}

// The one prescription matches the one client, so no row is yielded; at Eof FieldByName still
// answers, with empty text and with 1899-12-30 for the date.
TEST_F(TQueryTest, WithoutRowsTheFieldsAreEmpty)
{
    writeTable(
        dir_.filePath("FTMOD01.DBF"), {{{"FT01CLI", 'C', 8}, {"FT01ULTBA", 'D'}}, {{"1", "20090305"}}});
    writeTable(dir_.filePath("FTCLI01.DBF"), {{{"COD_CLI", 'C', 8}}, {{"1"}}});
    query_.Open();
    EXPECT_EQ(query_.RecordCount(), 0);
    EXPECT_TRUE(query_.Eof());
    EXPECT_EQ(query_.FieldByName("FT01CLI").AsString(), "");
    EXPECT_EQ(query_.FieldByName("FT01ULTBA").AsDateTime(), QDate(1899, 12, 30));
}

// Each record takes 1 + 8 + 8 + 91 = 108 bytes including the deletion mark, so 60000 records come
// to about 6.5 MB.
TEST_F(TQueryTest, StreamsATableLargerThanOneReadBlock)
{
    // About 6 MB of prescriptions: the second pass crosses block boundaries.
    Table clients {{{"COD_CLI", 'C', 8}}, {}};
    for (int i = 0; i < 100; ++i)
        clients.rows << QStringList {QStringLiteral("C%1").arg(i)};
    Table prescriptions {{{"COD_GER", 'N', 8}, {"FT01CLI", 'C', 8}, {"FT01LEN", 'C', 91}}, {}};
    QStringList expected;
    for (int i = 0; i < 60000; ++i) {
        // Every seventh record, i = 0, 7, 14 and so on, gets a code X0 to X99 that no client has;
        // the clients are C0 to C99.
        const bool orphan = i % 7 == 0;
        // Records 999, 1999 and so on are written deleted and must be skipped even when they are
        // orphans; for example 5999 = 7 × 857 is a multiple of 7 yet absent from expected.
        const bool deleted = i % 1000 == 999;
        prescriptions.rows << QStringList {QString::number(i),
            orphan ? QStringLiteral("X%1").arg(i % 100) : QStringLiteral("C%1").arg(i % 100)};
        if (deleted)
            prescriptions.deletedRows << i;
        else if (orphan)
            expected << QString::number(i);
    }
    writeTable(dir_.filePath("FTCLI01.DBF"), clients);
    writeTable(dir_.filePath("FTMOD01.DBF"), prescriptions);
    query_.Open();
    EXPECT_EQ(query_.RecordCount(), expected.size());
    QStringList orphans;
    for (; !query_.Eof(); query_.Next())
        orphans << query_.FieldByName("COD_GER").AsString();
    EXPECT_EQ(orphans.join(' ').toStdString(), expected.join(' ').toStdString());
}

TEST_F(TQueryTest, NumericCodesReadAsPlainNumbers)
{
    writeTable(dir_.filePath("FTMOD01.DBF"),
        {{{"COD_GER", 'N', 10, 2}, {"FT01CLI", 'N', 10, 2}, {"COD_VEN", 'N', 8, 1}},
            {{"12.00", "123.00", "7.0"}, {"12.50", "5.00", "-3.0"}, {"", "9.00", "0.0"}}});
    writeTable(dir_.filePath("FTCLI01.DBF"), {{{"COD_CLI", 'N', 8}}, {{"5"}}});
    query_.Open();
    EXPECT_EQ(
        show(rowsOf(query_, {"COD_GER", "FT01CLI", "COD_VEN"})), show({{"12", "123", "7"}, {"", "9", "0"}}));
}

// A prescription table rewritten in place after Open (an in-place pack, a copy over the folder)
// must not change the rows: they are the ones Open checked against the clients.
TEST_F(TQueryTest, RowsAreTheRecordsOpenChoseWhateverHappensToTheFileAfterwards)
{
    // Records of 1 KB, so that the table spans more than one read block.
    const QList<DbfFieldDefinition> fields = {{"COD_GER", 'N', 8}, {"FT01CLI", 'C', 8}, {"PAD", 'C', 1000}};
    // The clients are C0 to C49, and every prescription key outside that set is an orphan.
    Table clients {{{"COD_CLI", 'C', 8}}, {}};
    for (int i = 0; i < 50; ++i)
        clients.rows << QStringList {QStringLiteral("C%1").arg(i)};
    Table prescriptions {fields, {}};
    QStringList orphans;
    for (int i = 0; i < 6000; ++i) {
        // Every third record is an orphan, 2000 of the 6000.
        const bool orphan = i % 3 == 0;
        prescriptions.rows << QStringList {QString::number(i),
            orphan ? QStringLiteral("X%1").arg(i % 50) : QStringLiteral("C%1").arg(i % 50), "p"};
        if (orphan)
            orphans << QString::number(i);
    }
    // The same 6000 records in reverse, so each file position holds a different record from the
    // one Open saw.
    Table reordered {fields, prescriptions.rows};
    std::reverse(reordered.rows.begin(), reordered.rows.end());
    Table otherSet {fields, {}};  // the orphans' places now hold clients' prescriptions, and the reverse
    for (int i = 0; i < 6000; ++i)
        otherSet.rows << QStringList {QString::number(100000 + i),
            i % 3 == 0 ? QStringLiteral("C%1").arg(i % 50) : QStringLiteral("X%1").arg(i % 50), "q"};

    for (const Table* rewritten : {&reordered, &otherSet}) {
        SCOPED_TRACE(rewritten == &reordered ? "same records in another order" : "another set of records");
        writeTable(dir_.filePath("FTCLI01.DBF"), clients);
        writeTable(dir_.filePath("FTMOD01.DBF"), prescriptions);
        // The table is overwritten right after Open and before the first Next, so the yielded rows
        // can only be right if Open had already fixed its choice of records.
        query_.Open();
        ASSERT_EQ(query_.RecordCount(), orphans.size());
        writeTable(dir_.filePath("FTMOD01.DBF"), *rewritten);  // the same file, truncated and written again
        QStringList yielded;
        for (; !query_.Eof(); query_.Next())
            yielded << query_.FieldByName("COD_GER").AsString() + ' '
                    + query_.FieldByName("FT01CLI").AsString();
        QStringList expected;
        for (const QString& n : orphans)
            expected << n + ' ' + prescriptions.rows[n.toInt()][1];
        EXPECT_EQ(yielded.join(',').toStdString(), expected.join(',').toStdString());
        // Closed before the next case so that the files can be rewritten and the query reopened.
        query_.Close();
    }
}

// A run deletes on the orphans Open found and checks, just before it commits, that the tables
// still are what Open read: a client written into FTCLI01 since would make one of them no orphan.
TEST_F(TQueryTest, FilesTellATableChangedAfterOpenWhateverItsModificationTimeSays)
{
    const QString prescriptions = dir_.filePath("FTMOD01.DBF");
    const QString clients = dir_.filePath("FTCLI01.DBF");
    const auto writeClients = [&](const QStringList& codes) {
        Table table {{{"COD_CLI", 'C', 8}}, {}};
        for (const QString& code : codes)
            table.rows << QStringList {code};
        writeTable(clients, table);
    };
    const struct {
        const char* name;
        std::function<void()> change;
        // Each case starts from 1, 2, 3 against clients 1, 2, so prescription 3 is the one orphan.
        // Reading a file, or leaving it alone, must pass. Rewriting the clients at the same size
        // while putting the time back must still be caught from the content.
        QString changed;  // the file named; empty: no change
    } cases[] = {
        {"untouched", [] {}, {}},
        {"read by another program",
            [&] {
                QFile f(clients);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                f.readAll();
            },
            {}},
        {"the orphan's client written in place of another, the time put back",
            [&] { writeKeepingModificationTime(clients, [&] {
                      writeClients({"1", "3"});
                  }); }, clients},
        {"a prescription cut off",
            [&] { ASSERT_TRUE(QFile::resize(prescriptions, QFileInfo(prescriptions).size() - 9)); },
            prescriptions},
        {"replaced by a copy",
            [&] {
                ASSERT_TRUE(QFile::copy(clients, dir_.filePath("NOVO.DBF")));
                ASSERT_TRUE(QFile::remove(clients));
                ASSERT_TRUE(QFile::rename(dir_.filePath("NOVO.DBF"), clients));
            },
            clients},
        {"removed", [&] { ASSERT_TRUE(QFile::remove(clients)); }, clients},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writePair({"FT01CLI", 'C', 8}, {"1", "2", "3"}, {"COD_CLI", 'C', 8}, {"1", "2"});
        query_.Open();
        ASSERT_EQ(query_.RecordCount(), 1);
        // A copy: the run checks after its query is gone.
        const TableFiles files = query_.files();
        query_.Close();
        // The change happens after Close, so the check can only rely on what files captured while
        // the query was open.
        c.change();
        try {
            // Returns for the cases with an empty changed; otherwise it must throw ChangedTable
            // naming the changed file in native separators.
            files.checkUnchanged();
            EXPECT_TRUE(c.changed.isEmpty()) << "no error";
        } catch (const SourceError& error) {
            EXPECT_EQ(error.kind(), SourceErrorKind::ChangedTable);
            EXPECT_EQ(error.message().toStdString(),
                QStringLiteral("A tabela %1 foi alterada por outro programa enquanto era usada")
                    .arg(QDir::toNativeSeparators(c.changed))
                    .toStdString());
        }
    }
}

// Open accepts the orphan statement with any case, line breaks, OUTER, the ON sides swapped and a
// final semicolon, plus a bare SELECT * of one table. Every other shape, the empty statement
// included, is UnsupportedFormat.
TEST_F(TQueryTest, UnderstandsTheStatementShapesItDocuments)
{
    writeTable(dir_.filePath("FTMOD01.DBF"), {{{"FT01CLI", 'C', 8}}, {{"1"}, {"2"}, {"3"}}});
    writeTable(dir_.filePath("FTCLI01.DBF"), {{{"COD_CLI", 'C', 8}}, {{"2"}}, {}});
    struct Case {
        const char* name;
        QStringList sql;
        int rows;
    };
    // Prescriptions 1, 2, 3 against client 2 leave 2 orphans for each join shape, and the plain
    // select of FTCLI01 gives its single row.
    const Case cases[] = {
        {"the run's statement", {kOrphanPrescriptionsStatement}, 2},
        {"lower case over several lines",
            {"select *", "  from ftmod01 left join ftcli01", "on ftcli01.cod_cli=ftmod01.ft01cli",
                "where ftcli01.cod_cli is null"},
            2},
        {"sides of ON swapped, OUTER, final semicolon",
            {"SELECT * FROM FTMOD01 LEFT OUTER JOIN FTCLI01 ON FTMOD01.FT01CLI = FTCLI01.COD_CLI "
             "WHERE FTCLI01.COD_CLI IS NULL;"},
            2},
        {"plain select", {"SELECT * FROM ftcli01"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        query_.SQL = c.sql;
        query_.Open();
        EXPECT_EQ(query_.RecordCount(), c.rows);
    }

    // Each statement is one step off a supported shape: a column list, a WHERE on a value, INNER
    // JOIN, IS NOT NULL, the null test on another column, ON comparing FTCLI01 with itself, the
    // null test on the left table, a DELETE, and an empty text.
    const char* unsupported[] = {
        "SELECT COD_GER FROM FTMOD01",
        "SELECT * FROM FTMOD01 WHERE FT01CLI = '1'",
        "SELECT * FROM FTMOD01 INNER JOIN FTCLI01 ON FTCLI01.COD_CLI = FTMOD01.FT01CLI",
        "SELECT * FROM FTMOD01 LEFT JOIN FTCLI01 ON FTCLI01.COD_CLI = FTMOD01.FT01CLI WHERE FTCLI01.COD_CLI "
        "IS NOT NULL",
        "SELECT * FROM FTMOD01 LEFT JOIN FTCLI01 ON FTCLI01.COD_CLI = FTMOD01.FT01CLI WHERE FTCLI01.NOME IS "
        "NULL",
        "SELECT * FROM FTMOD01 LEFT JOIN FTCLI01 ON FTCLI01.COD_CLI = FTCLI01.FT01CLI WHERE FTCLI01.COD_CLI "
        "IS NULL",
        "SELECT * FROM FTMOD01 LEFT JOIN FTCLI01 ON FTCLI01.COD_CLI = FTMOD01.FT01CLI WHERE FTMOD01.FT01CLI "
        "IS NULL",
        "DELETE FROM FTMOD01",
        "",
    };
    for (const char* text : unsupported) {
        SCOPED_TRACE(text);
        query_.SQL = QStringList {text};
        EXPECT_EQ(errorKindOf(query_), SourceErrorKind::UnsupportedFormat);
    }
}

// Open names what it cannot find: the missing table with the folder it searched, the missing
// folder, and a missing key column with the file it read, all with native separators.
TEST_F(TQueryTest, MissingFoldersTablesAndColumnsAreNamed)
{
    writeTable(dir_.filePath("FTMOD01.DBF"), {{{"FT01CLI", 'C', 8}}, {{"1"}}});
    const QString folder = QDir::toNativeSeparators(dir_.path());
    EXPECT_EQ(errorKindOf(query_), SourceErrorKind::MissingTable);
    EXPECT_EQ(errorOf(query_), "Tabela FTCLI01 não encontrada na pasta " + folder);

    query_.DatabaseName = dir_.filePath("nowhere");
    EXPECT_EQ(errorKindOf(query_), SourceErrorKind::MissingFolder);
    EXPECT_EQ(
        errorOf(query_), "Pasta " + QDir::toNativeSeparators(dir_.filePath("nowhere")) + " não encontrada");

    query_.DatabaseName = dir_.path();
    // The lower-case file is taken as table FTCLI01 and quoted as written; its lack of COD_CLI is
    // reported with the MissingTable kind.
    writeTable(dir_.filePath("ftcli01.dbf"), {{{"CODIGO", 'C', 8}}, {{"1"}}});
    EXPECT_EQ(errorKindOf(query_), SourceErrorKind::MissingTable);
    EXPECT_EQ(errorOf(query_),
        "Campo COD_CLI não encontrado na tabela FTCLI01 ("
            + QDir::toNativeSeparators(dir_.filePath("ftcli01.dbf")) + ")");

#ifndef _WIN32  // Windows' file names are one whatever their case
    // Two files of one table differing only in case: neither is taken.
    writeTable(dir_.filePath("FTCLI01.DBF"), {{{"COD_CLI", 'C', 8}}, {{"1"}}});
    SourceErrorKind kind = SourceErrorKind::ReadError;
    EXPECT_TRUE(errorOf(query_, &kind).contains("mais de um arquivo da tabela FTCLI01"));
    EXPECT_EQ(kind, SourceErrorKind::UnsupportedFormat);
#endif

    // Once a plain SELECT is open, an unknown column throws MissingTable, and after Close even a
    // known column throws.
    query_.SQL = QStringList {"SELECT * FROM FTMOD01"};
    query_.Open();
    try {
        query_.FieldByName("FT01XX");
        ADD_FAILURE() << "no error";
    } catch (const SourceError& error) {
        EXPECT_EQ(error.kind(), SourceErrorKind::MissingTable);
    }
    query_.Close();
    EXPECT_THROW(query_.FieldByName("FT01CLI"), SourceError);
}

// Open reads every record of both tables before yielding anything, so a bad date in a matched
// prescription or in a client fails it with DamagedTable, naming the file and the record.
TEST_F(TQueryTest, DamageInEitherTableStopsOpenBeforeTheFirstRow)
{
    const QList<DbfFieldDefinition> prescription = {{"FT01CLI", 'C', 8}, {"FT01ULTBA", 'D'}};
    struct Case {
        const char* name;
        QList<QStringList> prescriptions;
        QList<QStringList> clients;
        const char* file;
    };
    const Case cases[] = {
        // The bad date is in a prescription that is no orphan: it is never yielded, yet it stops the run.
        {"bad date in a matched prescription", {{"9", ""}, {"1", "20191345"}}, {{"1", ""}}, "FTMOD01.DBF"},
        {"bad date in a client", {{"9", ""}, {"1", ""}}, {{"1", ""}, {"2", "2019"}}, "FTCLI01.DBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeTable(dir_.filePath("FTMOD01.DBF"), {prescription, c.prescriptions});
        writeTable(dir_.filePath("FTCLI01.DBF"), {{{"COD_CLI", 'C', 8}, {"NASC", 'D'}}, c.clients});
        SourceErrorKind kind = SourceErrorKind::ReadError;
        const QString message = errorOf(query_, &kind);
        EXPECT_EQ(kind, SourceErrorKind::DamagedTable);
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(dir_.filePath(c.file))))
            << message.toStdString();
        // Records are counted from 1: in both cases the bad value sits in the second row written.
        EXPECT_TRUE(message.contains("registro 2")) << message.toStdString();
    }

    // A truncated prescription table fails on its size, before any record is read.
    writeTable(dir_.filePath("FTMOD01.DBF"), {prescription, {{"9", ""}, {"1", ""}}});
    writeTable(dir_.filePath("FTCLI01.DBF"), {{{"COD_CLI", 'C', 8}}, {{"1"}}});
    QFile file(dir_.filePath("FTMOD01.DBF"));
    // Cutting the last 5 bytes leaves the file shorter than its two records need.
    ASSERT_TRUE(file.resize(file.size() - 5));
    EXPECT_EQ(errorKindOf(query_), SourceErrorKind::DamagedTable);
}

// The clients are written in windows-1252 and the query is told to read unmarked tables in that
// code page, so the accented names come back intact; row index 1, client 2, is written deleted and
// skipped.
TEST_F(TQueryTest, PlainSelectReadsUnmarkedTablesInTheChosenCodePage)
{
    DbfWriteOptions options;
    options.codePage = "windows-1252";
    writeTable(dir_.filePath("FTCLI01.DBF"),
        {{{"COD_CLI", 'C', 8}, {"NOME", 'C', 20}}, {{"1", "Conceição"}, {"2", "x"}, {"3", "São"}}, {1},
            options});
    query_.SQL = QStringList {"SELECT * FROM FTCLI01"};
    query_.unmarkedCodePage = "windows-1252";
    query_.Open();
    EXPECT_EQ(show(rowsOf(query_, {"COD_CLI", "NOME"})), show({{"1", "Conceição"}, {"3", "São"}}));
}

// The join's key set finds a key by its hash, then confirms it by its bytes a word or two at a
// time: a key that shares the hash (as if the hashes collided) but differs in one byte, wherever
// that byte lies against the words, or in length, is not found.
TEST(TQueryKeySet, AKeyIsConfirmedByEveryOneOfItsBytes)
{
    using dbf_detail::KeySet;
    const std::string text = "0123456789abcdefghij";
    KeySet keys;
    // Inserts all 21 prefixes of text, of lengths 0 to 20, the empty key among them.
    for (std::size_t length = 0; length <= text.size(); ++length)
        keys.insert(std::string_view(text).substr(0, length));
    for (std::size_t length = 0; length <= text.size(); ++length) {
        const std::string key = text.substr(0, length);
        // Every probe below reuses the true key's hash, so a miss can only come from comparing
        // bytes or length.
        const quint64 hash = KeySet::hashOf(key);
        EXPECT_TRUE(keys.contains(key, hash)) << key;
        for (std::size_t at = 0; at < length; ++at) {
            std::string other = key;
            // The 'x' occurs nowhere in text, so each altered copy differs from the inserted key
            // of its length in exactly this byte.
            other[at] = 'x';
            EXPECT_FALSE(keys.contains(other, hash)) << other;
        }
        // The prefix one character longer exists for lengths below 20 but ends in another
        // character; for length 20 no longer key exists at all.
        EXPECT_FALSE(keys.contains(key + 'x', hash)) << key;
    }
}

}  // namespace
