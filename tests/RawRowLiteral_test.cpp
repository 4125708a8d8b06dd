// A row written from the engine's message is the same text, byte for byte, as the engine's own
// print of each value (CAST AS VARCHAR) written as a literal: the restore file of a row does not
// depend on which of the two paths wrote it.

#include "platform/Error.h"
#include "platform/db/IBQuery.h"
#include "platform/db/SqlText.h"
#include "support/DestinationDatabase.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// A column of the test table: its name, its SQL type and the kind that appendSqlLiteral uses to
// write its value.
struct LiteralColumn {
    const char* name;
    const char* type;
    ColumnKind kind;
};

// Covers each kind, with numeric scales from none up to 18 and text in the database character set,
// in NONE and in UTF8.
const LiteralColumn kColumns[] = {
    {"S", "smallint", ColumnKind::Exact},
    {"S2", "numeric(4,2)", ColumnKind::Exact},
    {"I", "integer", ColumnKind::Exact},
    {"I3", "numeric(9,3)", ColumnKind::Exact},
    {"B", "bigint", ColumnKind::Exact},
    {"B4", "numeric(18,4)", ColumnKind::Exact},
    {"B18", "numeric(18,18)", ColumnKind::Exact},
    {"F", "float", ColumnKind::Float},
    {"D", "double precision", ColumnKind::Float},
    {"DT", "date", ColumnKind::Date},
    {"TM", "time", ColumnKind::Time},
    {"TS", "timestamp", ColumnKind::Timestamp},
    {"L", "boolean", ColumnKind::Boolean},
    {"C", "char(6)", ColumnKind::Text},
    {"V", "varchar(40)", ColumnKind::Text},
    {"VN", "varchar(20) character set none", ColumnKind::Text},
    {"VU", "varchar(20) character set utf8", ColumnKind::Text},
    {"BT", "blob sub_type text", ColumnKind::Blob},
    {"BB", "blob sub_type binary", ColumnKind::Blob},
};

// One row a line, values in column order; every column of the last one is NULL.
const char* const kRows[] = {
    "0, 0, 0, 0, 0, 0, 0, 0, 0, '1858-11-17', '00:00:00', '1858-11-17 00:00:00', false, '', '', '', '', '', "
    "''",
    "-1, -0.05, -2147483648, -0.001, -9223372036854775808, -922337203685477.5808, -0.000000000000000001, "
    "-1.5, -0.30000000000000004, '0001-01-01', '23:59:59.9999', '0001-01-01 00:00:00.0001', true, "
    "'a''b', 'D''Água “x” € ção', 'ÿ''', 'ñ', 'texto ''com'' aspas', x'00FF27'",
    "32767, 327.67, 2147483647, 999999.999, 9223372036854775807, 922337203685477.5807, "
    "0.999999999999999999, 3.4e38, 1e300, '9999-12-31', '12:34:56.7891', '9999-12-31 23:59:59.9999', true, "
    "'€€€€€€', 'linha 1' || ascii_char(10) || 'linha 2', '--;', 'x', 'b', x''",
    "7, 1.5, 42, 12.5, 100, 1234.57, 0.5, 0.1, 123456789.123, '2000-02-29', '10:20:30.1234', "
    "'1899-12-30 10:20:30.1234', false, 'ab', ' lead and trail ', 'z', '', 'c', x'41'",
    "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
    "NULL, NULL",
};

// What the engine prints as a text (and the file keeps as it is printed).
bool printedByEngine(ColumnKind kind)
{
    // Values of these kinds are compared from the engine's CAST AS VARCHAR text. Text, float and
    // blob values are instead compared from the fetched value itself.
    return kind != ColumnKind::Text && kind != ColumnKind::Float && kind != ColumnKind::Blob;
}

// Every list is built in kColumns order, so the table definition, the inserts and both selects
// line up column for column.
QString listOf(const std::function<QString(const LiteralColumn&)>& item)
{
    QStringList items;
    for (const LiteralColumn& c : kColumns)
        items.append(item(c));
    return items.join(QStringLiteral(", "));
}

}  // namespace

TEST(RawRowLiteral, EveryKindIsWrittenAsTheEnginePrintsIt)
{
    DestinationDatabase destination(QStringLiteral("WIN1252"));
    destination.exec(QStringLiteral("create table LITERAIS (N integer not null primary key, %1)")
                         .arg(listOf([](const LiteralColumn& c) {
                             return QStringLiteral("%1 %2").arg(QLatin1String(c.name), QLatin1String(c.type));
                         })));
    const QString names = listOf([](const LiteralColumn& c) { return QString::fromLatin1(c.name); });
    int n = 0;
    // N numbers the rows from 1 in kRows order, so ORDER BY N reads them back in that same order.
    for (const char* row : kRows)
        destination.exec(QStringLiteral("insert into LITERAIS (N, %1) values (%2, %3)")
                             .arg(names)
                             .arg(++n)
                             .arg(QString::fromUtf8(row)));
    // Longer than a literal's piece, with every byte value.
    QByteArray longBlob;
    // The length 3 * kBlobLiteralPiece + 5 makes the blob run past three pieces, so a partial last
    // piece is written as well.
    for (int i = 0; i < 3 * int(kBlobLiteralPiece) + 5; ++i)
        longBlob.append(char(i * 7));
    {
        auto db = destination.connect();
        TIBQuery update(db.get());
        update.SQL = {QStringLiteral("update LITERAIS set BB = :B, BT = :T where N = 3")};
        update.ParamByName(QStringLiteral("B")).SetAsBytes(longBlob);
        // The text blob ends in a quote after the long run, so quote doubling is checked past the
        // piece boundaries too.
        update.ParamByName(QStringLiteral("T")).SetAsBytes(QByteArray(40000, 'a') + "'\xe7'");
        update.ExecSQL();
        // Committed, so the second connection opened below sees the updated row 3.
        db->DefaultTransaction()->Commit();
    }

    auto db = destination.connect();
    TIBQuery printed(db.get());
    printed.SQL
        = {QStringLiteral("select %1 from LITERAIS order by N").arg(listOf([](const LiteralColumn& c) {
              const QString name = QString::fromLatin1(c.name);
              return printedByEngine(c.kind) ? QStringLiteral("cast(%1 as varchar(40))").arg(name) : name;
          }))};
    TIBQuery raw(db.get());
    raw.SQL = {QStringLiteral("select %1 from LITERAIS order by N").arg(names)};
    // Rows are taken from the engine's message as it arrives, unlike the printed query, which
    // reads field values.
    raw.setRawRows(true);
    int rows = 0;
    // Both queries step together, one row each per pass, and rows counts how many were compared.
    for (printed.Open(), raw.Open(); !printed.Eof(); printed.Next(), raw.Next(), ++rows) {
        ASSERT_FALSE(raw.Eof());
        const TIBRawRow row = raw.rawRow();
        for (int i = 0; i < int(std::size(kColumns)); ++i) {
            QString expected;
            // The expected literal is built from the value the engine printed.
            appendSqlLiteral(expected, kColumns[i].kind, printed.fieldValue(i));
            QByteArray written;
            // The written literal is built from the raw message bytes of the same column.
            appendSqlLiteral(written, row, i);
            // The expected text is encoded to WIN1252, the database's character set, so the two
            // literals are compared byte for byte.
            EXPECT_EQ(written, encodeWin1252(expected))
                << "row " << rows + 1 << ", column " << kColumns[i].name;
        }
    }
    EXPECT_TRUE(raw.Eof());
    EXPECT_EQ(rows, int(std::size(kRows)));
    // Once the rows are exhausted there is no row to read, and asking for one throws.
    EXPECT_THROW(raw.rawRow(), DatabaseError);
}
