/*
 * Tests DbfTable, the reader of dBase, FoxPro and Visual FoxPro tables, against files written by
 * the DbfWriter test helper and often damaged byte by byte afterwards. readAll goes through a
 * table the way a query does: record(i), checkRecord, skip deleted records, then isNull and text
 * for each field. The tests cover header variants, the text of each field type, null flags, code
 * pages taken from the mark, a side file or the content, finding a table's file whatever its case,
 * errors that name the file and the problem, and tables changed while open. The DbfText helpers
 * trimmedRight and isNumericField are checked against plain references.
 */
#include "platform/Error.h"
#include "platform/FormatSettings.h"
#include "platform/dbf/DbfTable.h"
#include "platform/dbf/DbfText.h"
#include "testing/DbfWriter.h"
#include "testing/ScopedState.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>

namespace {

// Rows as readable text, so that a failure shows the values.
std::string show(const QList<QStringList>& rows)
{
    // One line per row, in the form [a | b], so gtest prints whole tables when a comparison fails.
    QStringList lines;
    for (const QStringList& row : rows)
        lines << "[" + row.join(" | ") + "]";
    return lines.join('\n').toStdString();
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Rows whose index is in deletedRows get the deletion mark. finish() completes the file before
// anything reads it.
void writeTable(const QString& path, const QList<DbfFieldDefinition>& fields, const QList<QStringList>& rows,
    const DbfWriteOptions& options = {}, const QList<int>& deletedRows = {})
{
    DbfWriter writer(path, fields, options);
    for (int i = 0; i < rows.size(); ++i)
        writer.addRow(rows[i], deletedRows.contains(i));
    writer.finish();
}

// The texts of every live record, checked the way the query checks them.
QList<QStringList> readAll(DbfTable& table)
{
    QList<QStringList> rows;
    for (qint64 i = 0; i < table.recordCount(); ++i) {
        const char* record = table.record(i);
        // checkRecord runs before the deletion test, so it must pass deleted records whatever
        // their fields hold.
        table.checkRecord(record, i);
        if (DbfTable::isDeleted(record))
            continue;
        QStringList row;
        for (int f = 0; f < table.fields().size(); ++f)
            row << (table.isNull(record, f) ? QStringLiteral("<null>")
                                            : table.text(f, table.fieldBytes(record, f)));
        rows << row;
    }
    return rows;
}

// Each call opens a new table, so it starts from the file as it is now.
QList<QStringList> readAll(const QString& path, const DbfReadOptions& options = {})
{
    DbfTable table(path, options);
    return readAll(table);
}

class DbfTableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString path(const QString& name) const { return dir_.filePath(name); }

    // One fixed set of settings for the whole fixture, so dates and numbers come out in a single
    // format on every machine.
    ScopedFormatSettings standardSettings_ {FormatSettings {}};
    QTemporaryDir dir_;
};

TEST_F(DbfTableTest, ReadsEveryHeaderVariant)
{
    struct Case {
        const char* name;
        quint8 version;
        int memoLength;
        int headerLength;
    };
    // The header is 32 bytes, plus 32 per descriptor, plus the terminator: 32 + 5 × 32 + 1 = 193.
    // The 0x30 form adds 263 bytes of backlink, giving 456. The memo field takes 10 bytes in the
    // other forms and 4 in that one.
    const Case cases[] = {
        {"dBase III", 0x03, 10, 32 + 5 * 32 + 1},
        {"dBase III with memo", 0x83, 10, 32 + 5 * 32 + 1},
        {"dBase IV with memo", 0x8B, 10, 32 + 5 * 32 + 1},
        {"FoxPro 2.x", 0xF5, 10, 32 + 5 * 32 + 1},
        {"Visual FoxPro, with backlink", 0x30, 4, 32 + 5 * 32 + 1 + 263},
    };
    const QList<DbfFieldDefinition> fields
        = {{"COD_CLI", 'C', 8}, {"VALOR", 'N', 8, 2}, {"NASC", 'D'}, {"ATIVO", 'L'}, {"OBS", 'M'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("T%1.DBF").arg(c.version));
        // The second row leaves the memo unset and its number and date blank, and these read as
        // empty texts.
        writeTable(file, fields, {{"00000012", "12.50", "20090305", "T"}, {"13", "", "", "F"}},
            DbfWriteOptions {c.version});
        DbfTable table(file);
        EXPECT_EQ(table.version(), c.version);
        EXPECT_EQ(table.headerLength(), c.headerLength);
        // One deletion byte, then C 8, N 8, D 8, L 1 and the memo.
        EXPECT_EQ(table.recordLength(), 1 + 8 + 8 + 8 + 1 + c.memoLength);
        ASSERT_EQ(table.fields().size(), 5);
        // OBS starts after the deletion byte and the first four fields: 1 + 8 + 8 + 8 + 1 = 26.
        EXPECT_EQ(table.fields()[4].offset, 26);
        const QList<QStringList> expected
            = {{"00000012", "12.5", "05/03/2009", "T", ""}, {"13", "", "", "F", ""}};
        EXPECT_EQ(show(readAll(table)), show(expected));
    }
}

TEST_F(DbfTableTest, DecodesEachFieldType)
{
    struct Case {
        const char* name;
        DbfFieldDefinition field;
        QString stored;
        QString text;
        QDate date;  // for D and T
    };
    // Each case is written with version 0x30, the Visual FoxPro form, so that I, B, Y, T and the
    // other types of that form are accepted. C loses only trailing blanks; L reads y as T, n as F
    // and anything else as empty; D of eight zeros is empty; a T of 23:59:59.999 rounds up to the
    // next second and so to the next day.
    const Case cases[] = {
        {"C keeps leading blanks, drops trailing ones", {"F", 'C', 10}, "  ab  ", "  ab", {}},
        {"C all blank", {"F", 'C', 5}, "", "", {}},
        {"C of more than 255 characters", {"F", 'C', 300}, QString(299, 'x') + 'y', QString(299, 'x') + 'y',
            {}},
        {"N with decimals", {"F", 'N', 8, 2}, "12.50", "12.5", {}},
        {"N negative", {"F", 'N', 8}, "-7", "-7", {}},
        {"N blank", {"F", 'N', 8}, "", "", {}},
        {"F with exponent", {"F", 'F', 10, 3}, "1.5e3", "1500", {}},
        {"D", {"F", 'D'}, "20090305", "05/03/2009", QDate(2009, 3, 5)},
        {"D blank", {"F", 'D'}, "", "", {}},
        {"D zeros", {"F", 'D'}, "00000000", "", {}},
        {"L true", {"F", 'L'}, "T", "T", {}},
        {"L yes", {"F", 'L'}, "y", "T", {}},
        {"L no", {"F", 'L'}, "n", "F", {}},
        {"L unknown", {"F", 'L'}, "?", "", {}},
        {"L blank", {"F", 'L'}, "", "", {}},
        {"I", {"F", 'I'}, "-123", "-123", {}},
        {"B", {"F", 'B', 8, 2}, "1.5", "1.5", {}},
        {"Y fraction", {"F", 'Y'}, "12.3456", "12.3456", {}},
        {"Y whole", {"F", 'Y'}, "2", "2", {}},
        {"Y negative", {"F", 'Y'}, "-0.5", "-0.5", {}},
        {"T", {"F", 'T'}, "2009-03-05T10:20:30", "05/03/2009 10:20:30", QDate(2009, 3, 5)},
        {"T a millisecond short", {"F", 'T'}, "2009-03-05T23:59:59.999", "06/03/2009 00:00:00",
            QDate(2009, 3, 6)},
        {"T empty", {"F", 'T'}, "", "", {}},
        {"M", {"F", 'M'}, "", "", {}},
        {"G", {"F", 'G'}, "", "", {}},
        {"P", {"F", 'P'}, "", "", {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("F%1.DBF").arg(n++));
        // One field, one row, and a numbered file per case, so no case reads another's table.
        writeTable(file, {c.field}, {{c.stored}}, DbfWriteOptions {0x30});
        DbfTable table(file);
        const char* record = table.record(0);
        ASSERT_NO_THROW(table.checkRecord(record, 0));
        EXPECT_EQ(table.text(0, table.fieldBytes(record, 0)), c.text);
        // date() is checked only for D and T, where an empty QDate stands for a blank field.
        if (c.field.type == 'D' || c.field.type == 'T') {
            EXPECT_EQ(table.date(0, table.fieldBytes(record, 0)), c.date);
        }
    }
}

TEST_F(DbfTableTest, NumbersReadInThePlainFormDBaseProgramsShow)
{
    struct Case {
        DbfFieldDefinition field;
        QString stored;
        QString text;
    };
    // Numbers lose trailing fractional zeros, a leading plus and leading zeros; -0 reads as 0 and
    // a missing whole part as 0. A decimal comma reads as a point, and long digit strings are kept
    // digit for digit. Exponents are written out: 1.25E-2 gives 0.0125, and 1e20 gives 1 followed
    // by twenty zeros.
    const Case cases[] = {
        {{"F", 'N', 10, 2}, "12.00", "12"},
        {{"F", 'N', 10, 2}, "12.50", "12.5"},
        {{"F", 'N', 10, 2}, "-3.00", "-3"},
        {{"F", 'N', 10, 2}, "0.00", "0"},
        {{"F", 'N', 10, 2}, "-0.00", "0"},
        {{"F", 'N', 10, 2}, "", ""},
        {{"F", 'N', 10, 2}, "100.00", "100"},  // zeros of the whole part stay
        {{"F", 'N', 10, 2}, "0.05", "0.05"},
        {{"F", 'N', 10, 2}, ".5", "0.5"},
        {{"F", 'N', 10, 2}, "-.5", "-0.5"},
        {{"F", 'N', 10, 2}, "12,50", "12.5"},  // a writer's decimal comma
        {{"F", 'N', 8}, "120", "120"},
        {{"F", 'N', 8}, "0012", "12"},
        {{"F", 'N', 8}, "+7", "7"},
        {{"F", 'N', 20}, "12345678901234567890", "12345678901234567890"},  // no rounding through a double
        {{"F", 'N', 20, 10}, "0.1234567890", "0.123456789"},
        {{"F", 'F', 10, 3}, "1.25E-2", "0.0125"},
        {{"F", 'F', 10}, "-2e2", "-200"},
        {{"F", 'B', 8, 2}, "12345678", "12345678"},
        {{"F", 'B', 8, 2}, "1e20", "100000000000000000000"},
        {{"F", 'B', 8, 2}, "-0", "0"},
        {{"F", 'B', 8, 2}, "0.1", "0.1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1(%2,%3) \"%4\"")
                         .arg(QChar(c.field.type))
                         .arg(c.field.length)
                         .arg(c.field.decimals)
                         .arg(c.stored)
                         .toStdString());
        const QString file = path(QStringLiteral("NUM%1.DBF").arg(n++));
        writeTable(file, {c.field}, {{c.stored}}, DbfWriteOptions {0x30});
        EXPECT_EQ(show(readAll(file)), show({{c.text}}));
    }
}

TEST_F(DbfTableTest, VisualFoxProNullsAndVarcharsFollowTheNullFlags)
{
    // _NullFlags bits in field order: QTD's null bit (0), NOME's length bit (1), NOME's null bit (2).
    const QString file = path("NULLS.DBF");
    {
        DbfWriter writer(file,
            {{"QTD", 'I', 0, 0, 0x02}, {"NOME", 'V', 6, 0, 0x02}, {"_NullFlags", '0', 1, 0, 0x05}},
            DbfWriteOptions {0x32});
        // 12 bytes: the deletion byte, 4 for QTD, 6 for NOME and 1 for _NullFlags.
        QByteArray record(1 + 4 + 6 + 1, '\0');
        record[0] = ' ';
        // NOME's last byte, 3, is its length, which is used because the length bit is set. The
        // three bytes ab and a blank then read as ab.
        record.replace(5, 6, QByteArray("ab \0\0\x03", 6));
        record[11] = 0x03;  // QTD NULL, NOME three bytes long
        writer.addRecord(record);
        // A flags value of 4 sets only bit 2, NOME's null bit, so QTD reads 7 and NOME's stored
        // text is ignored.
        writer.addRow({"7", "xyz   ", "4"});  // NOME NULL
    }
    DbfTable table(file);
    ASSERT_EQ(table.fields().size(), 2);  // _NullFlags is not a column
    EXPECT_EQ(show(readAll(table)), show({{"<null>", "ab"}, {"7", "<null>"}}));
}

TEST_F(DbfTableTest, DeletedRecordsAreNotCheckedOrRead)
{
    const QString file = path("DEL.DBF");
    writeTable(
        file, {{"COD", 'C', 4}, {"DATA", 'D'}}, {{"1", "20090305"}, {"2", "garbage!"}, {"3", ""}}, {}, {1});
    EXPECT_EQ(show(readAll(file)), show({{"1", "05/03/2009"}, {"3", ""}}));
}

TEST_F(DbfTableTest, DecodesTextInTheTablesCodePage)
{
    struct Case {
        const char* name;
        quint8 mark;
        QByteArray writtenIn;
        QByteArray cpg;  // empty: no side file
        QByteArray unmarkedDefault;
        QByteArray expectedPage;
        QString text = QStringLiteral("Conceição Müller ÃÕ");
    };
    // Mark 0x02 maps to IBM850, 0x03 and 0x57 to windows-1252, and 0x01 to IBM437. No mark, or an
    // unknown one, takes the default from DbfReadOptions. A .CPG beside the table, read with its
    // line end trimmed, overrides the mark unless it is blank.
    const Case cases[] = {
        {"mark 0x02 is 850", 0x02, "IBM850", {}, kUnmarkedTableCodePage, "IBM850"},
        {"mark 0x03 is 1252", 0x03, "windows-1252", {}, kUnmarkedTableCodePage, "windows-1252"},
        {"mark 0x57 is 1252", 0x57, "windows-1252", {}, kUnmarkedTableCodePage, "windows-1252"},
        {"mark 0x01 is 437", 0x01, "IBM437", {}, kUnmarkedTableCodePage, "IBM437",
            QStringLiteral("Müller é ç")},
        {"no mark takes the default", 0x00, "IBM850", {}, kUnmarkedTableCodePage, "IBM850"},
        {"the default can be changed", 0x00, "windows-1252", {}, "windows-1252", "windows-1252"},
        {"an unknown mark takes the default", 0x9F, "IBM850", {}, kUnmarkedTableCodePage, "IBM850"},
        {"a .CPG side file wins over the mark", 0x02, "windows-1252", "1252\r\n", kUnmarkedTableCodePage,
            "windows-1252"},
        {"a .CPG may name UTF-8", 0x03, "UTF-8", "UTF-8", kUnmarkedTableCodePage, "UTF-8"},
        {"a blank .CPG says nothing", 0x02, "IBM850", "\n", kUnmarkedTableCodePage, "IBM850"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = QStringLiteral("cp%1").arg(n++);
        const QString file = path(base + ".dbf");
        DbfWriteOptions options;
        options.codePageMark = c.mark;
        options.codePage = c.writtenIn;
        writeTable(file, {{"NOME", 'C', 40}}, {{c.text}}, options);
        // The side file has the table's base name with an upper-case extension beside a lower-case
        // .dbf, so it is found whatever its case.
        if (!c.cpg.isEmpty())
            writeBytes(path(base + ".CPG"), c.cpg);
        DbfReadOptions readOptions {c.unmarkedDefault};
        DbfTable table(file, readOptions);
        EXPECT_EQ(table.codePage().name(), c.expectedPage);
        EXPECT_EQ(show(readAll(table)), show({{c.text}}));
    }
}

TEST_F(DbfTableTest, CodePagesWithoutConverterAreErrors)
{
    // KAM.DBF carries a mark with no converter. ODD.DBF carries a known mark, but a lower-case
    // .cpg names a page that does not exist, so that file must have been found. Both must fail at
    // opening, with the native path in the message.
    writeTable(path("KAM.DBF"), {{"NOME", 'C', 4}}, {{"a"}}, DbfWriteOptions {0x03, 0x68, "IBM850"});
    writeTable(path("ODD.DBF"), {{"NOME", 'C', 4}}, {{"a"}}, DbfWriteOptions {0x03, 0x02});
    writeBytes(path("odd.cpg"), "klingon");
    for (const char* name : {"KAM.DBF", "ODD.DBF"}) {
        SCOPED_TRACE(name);
        try {
            DbfTable table(path(name));
            FAIL() << "opened";
        } catch (const SourceError& error) {
            EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(path(name))));
            EXPECT_TRUE(error.message().contains("não é suportada")) << error.what();
        }
    }
}

TEST_F(DbfTableTest, FindsTableFilesWithoutRegardToCase)
{
    // Each name is tried alone in a new folder, so there is only ever one candidate. The returned
    // path keeps the case stored on disk.
    for (const QString name : {"FTMOD01.DBF", "ftmod01.dbf", "Ftmod01.Dbf"}) {
        SCOPED_TRACE(name.toStdString());
        QTemporaryDir folder;
        writeBytes(folder.filePath(name), "x");
        EXPECT_EQ(DbfTable::findTableFile(folder.path(), "FTMOD01"), folder.filePath(name));
        EXPECT_EQ(DbfTable::findTableFile(folder.path(), "ftmod01"), folder.filePath(name));
        // A table that is absent gives an empty path, not an error.
        EXPECT_TRUE(DbfTable::findTableFile(folder.path(), "FTCLI01").isEmpty());
    }
}

TEST_F(DbfTableTest, FindingATableFailsOnAMissingFolderOrTwoCandidates)
{
    // A missing folder is an error rather than an empty result.
    EXPECT_THROW(DbfTable::findTableFile(path("nowhere"), "FTMOD01"), SourceError);
#ifndef _WIN32  // Windows' file names are one whatever their case
    writeBytes(path("FTMOD01.DBF"), "x");
    writeBytes(path("ftmod01.dbf"), "x");
    // Two names that differ only in case are ambiguous, so the lookup fails instead of picking
    // one.
    EXPECT_THROW(DbfTable::findTableFile(dir_.path(), "FTMOD01"), SourceError);
#endif
}

TEST_F(DbfTableTest, HarmlessIrregularitiesAreAccepted)
{
    // Written unchanged, the file has a header of 97 bytes (32 + 2 × 32 + 1), two records of 12
    // bytes and the end marker: 122 bytes.
    const QList<DbfFieldDefinition> fields = {{"COD", 'C', 8}, {"PAD", 'C', 3}};
    const QList<QStringList> rows = {{"AB", "x"}, {"CD", "y"}};
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> change;
        QList<QStringList> expected;
    };
    const auto setU16 = [](QByteArray& b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); };
    // Each case changes the written bytes in one way that must still read. A terminator at byte
    // 64, where the second descriptor starts, hides PAD, so each record has 3 bytes past its only
    // field and rows have a single column.
    const Case cases[] = {
        {"no end marker", [](QByteArray& b) { b.chop(1); }, {{"AB", "x"}, {"CD", "y"}}},
        {"NULs for blanks",
            [](QByteArray& b) {
                // size − 1 − 12 is where the last record starts. Offsets +3 and +4 are the blanks
                // after CD in its COD, and they become NULs.
                b[b.size() - 1 - 12 + 3] = '\0';
                b[b.size() - 1 - 12 + 4] = '\0';
            },
            {{"AB", "x"}, {"CD", "y"}}},
        {"record longer than its fields (the terminator hides the last descriptor)",
            [](QByteArray& b) { b[64] = '\x0D'; }, {{"AB"}, {"CD"}}},
        {"no terminator when the descriptors fill the header",
            [&](QByteArray& b) {
                // The terminator sits at byte 96, right after the second descriptor. Removing it
                // and setting the header length to 96 leaves descriptors that fill the header
                // exactly.
                b.remove(96, 1);
                setU16(b, 8, 96);
            },
            {{"AB", "x"}, {"CD", "y"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("H%1.DBF").arg(n++));
        writeTable(file, fields, rows);
        QByteArray bytes = readBytes(file);
        c.change(bytes);
        writeBytes(file, bytes);
        EXPECT_EQ(show(readAll(file)), show(c.expected));
    }
}

TEST_F(DbfTableTest, DamagedFilesFailNamingTheFileAndTheProblem)
{
    // Header 161 bytes, records of 24 bytes, three of them, then 0x1A: 234 bytes.
    const QList<DbfFieldDefinition> fields
        = {{"COD", 'C', 8}, {"VALOR", 'N', 6, 2}, {"DATA", 'D'}, {"ATIVO", 'L'}};
    const QList<QStringList> rows = {{"A", "1.50", "20090305", "T"}, {"B", "2", "", "F"}, {"C", "", "", ""}};
    const auto setU16 = [](QByteArray& b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); };
    const auto setU32 = [](QByteArray& b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); };
    // field(r, o) is the file offset of byte o of record r, counting from 0. Records start at 161
    // and are 24 bytes long, with the deletion byte at 0, COD at 1, VALOR at 9, DATA at 15 and
    // ATIVO at 23.
    const auto field = [](int record, int offset) { return 161 + 24 * record + offset; };
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;
        const char* problem;
        SourceErrorKind kind = SourceErrorKind::DamagedTable;
    };
    // The record count is at byte 4, and the header and record lengths are at bytes 8 and 10.
    // Descriptors start at 32, with the type at +11 and the length at +16. With a count of 2,
    // there are 234 − 161 − 2 × 24 = 25 bytes after the announced records. Appending XY after the
    // marker makes three extra bytes. A header length of 185 needs 185 + 3 × 24 = 257 bytes, more
    // than the 234 in the file.
    const Case cases[] = {
        {"shorter than a header", [](QByteArray& b) { b.truncate(20); }, "20 bytes, menos que os 32"},
        {"truncated in the header", [](QByteArray& b) { b.truncate(100); },
            "o tamanho do cabeçalho, 161, é maior que o arquivo (100 bytes)"},
        {"truncated in a record", [](QByteArray& b) { b.chop(11); }, "truncado"},
        {"count larger than the records", [&](QByteArray& b) { setU32(b, 4, 4); }, "truncado"},
        {"count smaller than the records", [&](QByteArray& b) { setU32(b, 4, 2); },
            "25 bytes depois dos 2 registros que o cabeçalho anuncia: a quantidade de registros do cabeçalho "
            "é "
            "pequena demais"},
        {"count of zero", [&](QByteArray& b) { setU32(b, 4, 0); }, "pequena demais"},
        {"impossible count", [&](QByteArray& b) { setU32(b, 4, 0x80000001u); },
            "quantidade de registros impossível"},
        {"bytes after the end marker", [](QByteArray& b) { b.append("XY"); }, "3 bytes a mais"},
        {"junk instead of the end marker", [](QByteArray& b) { b[b.size() - 1] = 'X'; }, "1 byte a mais"},
        {"header length too small", [&](QByteArray& b) { setU16(b, 8, 40); }, "pequeno demais"},
        {"header length inside a descriptor", [&](QByteArray& b) { setU16(b, 8, 150); }, "não terminam"},
        {"header length past the terminator", [&](QByteArray& b) { setU16(b, 8, 185); }, "truncado"},
        {"record length shorter than the fields", [&](QByteArray& b) { setU16(b, 10, 20); },
            "precisam de 24 bytes, mas um registro tem 20"},
        {"record length of one byte", [&](QByteArray& b) { setU16(b, 10, 1); },
            "tamanho de registro impossível"},
        {"unknown field type", [](QByteArray& b) { b[32 + 32 + 11] = '?'; },
            "o campo 2 (VALOR) tem o tipo desconhecido ?", SourceErrorKind::UnsupportedFormat},
        {"field without a name", [](QByteArray& b) { b[32] = '\0'; }, "não tem um nome válido"},
        {"date of five bytes", [](QByteArray& b) { b[32 + 64 + 16] = 5; }, "tamanho impossível 5"},
        {"Visual FoxPro type in a dBase table", [](QByteArray& b) { b[32 + 11] = 'V'; }, "do Visual FoxPro"},
        {"encrypted", [](QByteArray& b) { b[15] = 1; }, "criptografada", SourceErrorKind::UnsupportedFormat},
        {"dBase 7", [](QByteArray& b) { b[0] = 0x04; }, "dBase 7", SourceErrorKind::UnsupportedFormat},
        {"bad date", [&](QByteArray& b) { b.replace(field(1, 15), 8, "20191345"); },
            "registro 2, campo DATA: data inválida \"20191345\""},
        {"half a date", [&](QByteArray& b) { b.replace(field(1, 15), 8, "2019    "); }, "data inválida"},
        {"date with the byte after the digits",
            [&](QByteArray& b) { b.replace(field(1, 15), 8, "2019123:"); }, "data inválida"},
        {"date with a high byte",
            [&](QByteArray& b) {
                b.replace(field(1, 15), 8,
                    "\xB9"
                    "0191231");
            },
            "data inválida"},
        {"number with a letter", [&](QByteArray& b) { b.replace(field(2, 9), 6, "  12A "); },
            "registro 3, campo VALOR: número inválido"},
        {"number overflow marker", [&](QByteArray& b) { b.replace(field(2, 9), 6, "******"); },
            "número inválido"},
        {"bad logical", [&](QByteArray& b) { b[field(0, 23)] = 'X'; },
            "registro 1, campo ATIVO: valor lógico inválido"},
        {"bad deletion flag", [&](QByteArray& b) { b[field(1, 0)] = '\0'; },
            "registro 2 tem a marca de exclusão \"\\x00\""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("D%1.DBF").arg(n++));
        writeTable(file, fields, rows);
        QByteArray bytes = readBytes(file);
        // Every offset above assumes this 234-byte layout.
        ASSERT_EQ(bytes.size(), 234);
        c.damage(bytes);
        writeBytes(file, bytes);
        try {
            readAll(file);
            ADD_FAILURE() << "no error";
        } catch (const SourceError& error) {
            // Most damage is reported as DamagedTable. An unknown type, encryption and dBase 7 are
            // reported as UnsupportedFormat instead.
            EXPECT_EQ(error.kind(), c.kind) << error.what();
            EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(file))) << error.what();
            EXPECT_TRUE(error.message().contains(c.problem)) << error.what();
        }
    }
}

// A record's dates are checked by the word: the answer must be the calendar's for month and day
// numbers on each side of every limit, in years on each side of the leap rules and year 0, and a
// byte that is no digit must be found at each position. date(), from the bytes or from the record,
// reads what the check lets through.
TEST_F(DbfTableTest, StoredDatesAreCheckedAgainstTheCalendar)
{
    QList<QByteArray> values;
    // 7 years × 18 months × 16 days give 2016 values that fall on both sides of every limit.
    for (const char* year : {"0000", "0001", "1900", "2000", "2023", "2024", "9999"}) {
        for (const int month : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 19, 20, 21, 99}) {
            for (const int day : {0, 1, 2, 9, 10, 11, 19, 20, 28, 29, 30, 31, 32, 39, 40, 99})
                values << QByteArray(year) + QByteArray::number(month).rightJustified(2, '0')
                        + QByteArray::number(day).rightJustified(2, '0');
        }
    }
    for (int at = 0; at < 8; ++at) {
        for (const char odd : {'/', ':', ' ', '\0', 'A', '\xB0'}) {
            // The value starts as a real leap day, so the odd byte alone is what makes it wrong.
            QByteArray value("20240229");
            value[at] = odd;
            values << value;
        }
    }
    values << QByteArray(8, ' ') << QByteArray(8, '\0');
    const QString file = path(QStringLiteral("DATAS.DBF"));
    {
        // Each record is the deletion blank, COD ab and the eight date bytes, in order, so record
        // i holds values[i].
        DbfWriter writer(file, {{"COD", 'C', 2}, {"DATA", 'D'}});
        for (const QByteArray& value : values)
            writer.addRecord(" ab" + value);
    }
    DbfTable table(file);
    for (qint64 i = 0; i < table.recordCount(); ++i) {
        const QByteArray& value = values[i];
        SCOPED_TRACE(dbftext::printableBytes(value).toStdString());
        const bool digits = std::all_of(value.begin(), value.end(), dbftext::isDigit);
        const int year = value.left(4).toInt(), month = value.mid(4, 2).toInt(),
                  day = value.mid(6, 2).toInt();
        // Empty dates are eight zeros, or any mix of blanks and NULs that fills all eight bytes.
        const bool empty = value == "00000000" || value.count(' ') + value.count('\0') == 8;
        // A real date needs eight digits, a year of at least 1 and a day on the calendar. Month 02
        // with day 29 passes in 2000 and 2024 but not in 1900 or 2023.
        const bool real = digits && year >= 1 && QDate::isValid(year, month, day);
        const char* record = table.record(i);
        if (real || empty) {
            EXPECT_NO_THROW(table.checkRecord(record, i));
            const QDate expected = real ? QDate(year, month, day) : QDate();
            EXPECT_EQ(table.date(1, table.fieldBytes(record, 1)), expected);
            // The form of date() that reads the record and the form that reads the field's bytes
            // must both agree with the check.
            EXPECT_EQ(table.date(record, 1), expected);
            continue;
        }
        try {
            table.checkRecord(record, i);
            ADD_FAILURE() << "accepted";
        } catch (const SourceError& error) {
            EXPECT_TRUE(
                error.message().contains(QStringLiteral("registro %1, campo DATA: data inválida").arg(i + 1)))
                << error.what();
        }
        // Where checkRecord refuses a value, both forms of date() throw instead of returning one.
        EXPECT_THROW(table.date(1, table.fieldBytes(record, 1)), SourceError);
        EXPECT_THROW(table.date(record, 1), SourceError);
    }
}

// A number is checked, and read as a whole number, as one word where it has the usual right-aligned
// form, whether the word is loaded from the field's end or its start, and byte by byte in a record
// too short for a word: the answer must be the grammar's, and the value the one its text gives, in
// every case. With two bad fields, the first in file order is named.
TEST_F(DbfTableTest, NumbersAreCheckedByTheirGrammarWhereverTheFieldLies)
{
    // Blank, the end digits, a sign, a point, e, a letter, the bytes just below and above the
    // digits, a NUL and two high bytes. The explicit length keeps the NUL inside the array.
    const QByteArray alphabet(" 09-.eA/:\0\xB9\xC6", 12);
    int n = 0;
    for (int length = 1; length <= 10; ++length) {
        QList<QByteArray> values {QByteArray(length, ' ')};
        for (int digits = 1; digits <= length; ++digits) {
            // For length 4 and 2 digits, the value is two blanks then 12. Each byte is then
            // replaced in turn by each byte of the alphabet.
            const QByteArray number
                = QByteArray(length - digits, ' ') + QByteArray("1234567890").left(digits);
            values << number;
            for (int at = 0; at < length; ++at) {
                for (const char odd : alphabet) {
                    QByteArray changed = number;
                    changed[at] = odd;
                    values << changed;
                }
            }
        }
        // The number field stands alone, comes first before an 8-byte C field, or comes last after
        // it, so its bytes lie at the record's end, at its start, or after other bytes.
        const QList<QList<DbfFieldDefinition>> layouts = {{{"VALOR", 'N', length}},
            {{"VALOR", 'N', length}, {"COD", 'C', 8}}, {{"COD", 'C', 8}, {"VALOR", 'N', length}}};
        for (const QList<DbfFieldDefinition>& layout : layouts) {
            const QString file = path(QStringLiteral("N%1.DBF").arg(n++));
            const bool numberFirst = layout.first().type == 'N';
            {
                DbfWriter writer(file, layout);
                for (const QByteArray& value : values)
                    writer.addRecord(layout.size() == 1 ? " " + value
                            : numberFirst               ? " " + value + "12345678"
                                                        : " 12345678" + value);
            }
            DbfTable table(file);
            for (qint64 i = 0; i < table.recordCount(); ++i) {
                SCOPED_TRACE(testing::Message() << "length " << length << ", layout " << layout.size()
                                                << (numberFirst ? " number first" : " number last") << ", "
                                                << dbftext::printableBytes(values[i]).toStdString());
                const char* record = table.record(i);
                const int field = numberFirst ? 0 : 1;
                bool accepted = true;
                try {
                    table.checkRecord(record, i);
                } catch (const SourceError& error) {
                    accepted = false;
                    EXPECT_TRUE(error.message().contains(
                        QStringLiteral("registro %1, campo VALOR: número inválido").arg(i + 1)))
                        << error.what();
                }
                // The reference is isNumericField on the raw bytes, which is itself checked
                // against a regular expression further down.
                EXPECT_EQ(accepted, dbftext::isNumericField(values[i]));
                if (accepted)
                    EXPECT_EQ(table.plainInteger(record, field),
                        table.plainInteger(field, table.fieldBytes(record, field)));
            }
        }
    }

    const QString file = path(QStringLiteral("DOIS.DBF"));
    {
        DbfWriter writer(file, {{"DATA", 'D'}, {"VALOR", 'N', 4}});
        // Both records hold 20241301, month 13, and the second also has 1x2 as its number. The
        // error must name DATA, the earlier field, in both.
        writer.addRecord(" 20241301  12");
        writer.addRecord(" 20241301 1x2");
    }
    DbfTable table(file);
    for (qint64 i = 0; i < 2; ++i) {
        try {
            table.checkRecord(table.record(i), i);
            ADD_FAILURE() << "accepted";
        } catch (const SourceError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("registro %1, campo DATA").arg(i + 1)))
                << error.what();
        }
    }
}

TEST_F(DbfTableTest, MessagesShowControlCharactersEscaped)
{
    // A read that succeeds returns a marker with ReadError, so a missing failure shows as a
    // mismatch of both text and kind.
    const auto failureOf = [](const QString& file) -> std::pair<QString, SourceErrorKind> {
        try {
            readAll(file);
        } catch (const SourceError& error) {
            return {error.message(), error.kind()};
        }
        return {QStringLiteral("<read>"), SourceErrorKind::ReadError};
    };
    // Any character in the Unicode control category counts, including U+0085 once decoded.
    const auto hasRawControl = [](const QString& text) {
        return std::any_of(
            text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
    };

    // A .CPG line naming a code page with control characters in it.
    writeTable(path("CPG.DBF"), {{"NOME", 'C', 4}}, {{"a"}});
    writeBytes(path("CPG.cpg"), "cp\x01\x1b[2J");
    // A field name with a control byte.
    writeTable(path("NAME.DBF"), {{"COXD", 'C', 4}}, {{"a"}});
    QByteArray bytes = readBytes(path("NAME.DBF"));
    // Byte 34 is the third name byte of the first descriptor, the X in COXD.
    bytes[34] = '\x07';
    writeBytes(path("NAME.DBF"), bytes);
    // A name that is a control character once decoded (U+0085 in UTF-8), on a field with a bad date.
    writeTable(path("UTF.DBF"), {{"CXXD", 'D'}}, {{"20191345"}});
    bytes = readBytes(path("UTF.DBF"));
    // Bytes 33 and 34 are the XX in CXXD.
    bytes.replace(33, 2, "\xC2\x85");
    writeBytes(path("UTF.DBF"), bytes);
    writeBytes(path("UTF.cpg"), "UTF-8");

    const struct {
        const char* file;
        const char* shown;
        SourceErrorKind kind;
    } cases[] = {
        {"CPG.DBF", "a página de código cp\\x01\\x1b[2J (arquivo CPG.cpg) não é suportada",
            SourceErrorKind::UnsupportedFormat},
        {"NAME.DBF", "o campo 1 (CO\\x07D) não tem um nome válido", SourceErrorKind::DamagedTable},
        {"UTF.DBF", "registro 1, campo C\\x85D: data inválida", SourceErrorKind::DamagedTable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto [message, kind] = failureOf(path(c.file));
        EXPECT_EQ(kind, c.kind);
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(path(c.file)))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.shown))) << message.toStdString();
        // Control characters must appear as \x escapes, never raw, whether they come from a side
        // file, a name byte or a decoded character.
        EXPECT_FALSE(hasRawControl(message)) << message.toStdString();
    }
}

// Legacy programs write these tables in place while a store works, and some set the
// modification time back. Whatever the file looks like afterwards, a table changed between the
// open and the end of the reading fails as changed, never as damaged: what was read may mix old
// and new records.
TEST_F(DbfTableTest, AFileChangedWhileItIsReadFailsAsChanged)
{
    const QString file = path("LIVE.DBF");
    const QList<DbfFieldDefinition> fields = {{"COD", 'C', 4}, {"DATA", 'D'}};
    // Marked, so that opening reads no record: every change below comes before the first one.
    DbfWriteOptions marked;
    marked.codePageMark = 0x03;
    const QList<QStringList> rows = {{"1", "20200101"}, {"2", "20200102"}};
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"rewritten in place, the modification time put back",
            [&] {
                // These writes keep the old modification time, so checking the time alone would
                // not see them.
                writeKeepingModificationTime(file, [&] {
                    // The size and the kind of records stay the same; only the order of the two
                    // records is swapped.
                    writeTable(file, fields, {{"2", "20200102"}, {"1", "20200101"}}, marked);
                });
            }},
        // Would read as a bad date.
        {"a record half written, the modification time put back",
            [&] {
                writeKeepingModificationTime(file, [&] {
                    writeTable(file, fields, {{"1", "20200101"}, {"3", "2020"}}, marked);
                });
            }},
        {"a record appended",
            [&] {
                writeTable(file, fields, rows + QList<QStringList> {{"3", ""}}, marked);
            }},
        // Would fail the read of the records.
        {"cut", [&] { ASSERT_TRUE(QFile::resize(file, QFileInfo(file).size() - 10)); }},
#ifndef _WIN32  // Windows removes no file that is open
        // The open handle still reads the old file, but it no longer is the table.
        {"replaced by a copy",
            [&] {
                ASSERT_TRUE(QFile::copy(file, path("COPY.DBF")));
                ASSERT_TRUE(QFile::remove(file));
                ASSERT_TRUE(QFile::rename(path("COPY.DBF"), file));
            }},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeTable(file, fields, rows, marked);
        DbfTable table(file);
        // The change happens after the open. The failure may come from readAll or from
        // finishReading, but either way it must be ChangedTable with exactly this message.
        c.change();
        try {
            readAll(table);
            table.finishReading();
            ADD_FAILURE() << "no error";
        } catch (const SourceError& error) {
            EXPECT_EQ(error.kind(), SourceErrorKind::ChangedTable) << error.what();
            EXPECT_EQ(error.message().toStdString(),
                QStringLiteral("A tabela %1 foi alterada por outro programa enquanto era usada")
                    .arg(QDir::toNativeSeparators(file))
                    .toStdString());
        }
    }

    // Read by another program meanwhile: no change.
    writeTable(file, fields, rows, marked);
    // Another reader going through the whole file between the open and finishReading does not
    // count as a change.
    DbfTable untouched(file);
    EXPECT_EQ(readBytes(file).size(), QFileInfo(file).size());
    EXPECT_EQ(readAll(untouched).size(), 2);
    EXPECT_NO_THROW(untouched.finishReading());
}

TEST_F(DbfTableTest, GarbageNeverReadsAsATable)
{
    // A fixed seed makes the 200 files the same on every run.
    QRandomGenerator random(20240611);
    for (int n = 0; n < 200; ++n) {
        // Sizes run from 0 to 3999 bytes, so some files are shorter than a header.
        QByteArray bytes(int(random.bounded(0, 4000)), '\0');
        for (char& b : bytes)
            b = char(random.bounded(256));
        const QString file = path(QStringLiteral("G%1.DBF").arg(n));
        writeBytes(file, bytes);
        SCOPED_TRACE(n);
        try {
            readAll(file);
            ADD_FAILURE() << "garbage read as a table";
        } catch (const SourceError& error) {
            // Only the path is required in the message; a SourceError of any kind passes.
            EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(file))) << error.what();
        }
    }
}

}  // namespace

TEST_F(DbfTableTest, UnmarkedTablesAreReadInThePageThatGivesPortuguese)
{
    struct Case {
        const char* name;
        QByteArray writtenIn;
        QString text;
        QByteArray forced;  // empty: chosen from the contents
        QByteArray expectedPage;
    };
    // With no mark, the page comes from the text. Portuguese letters written in windows-1252 pick
    // windows-1252, plain ASCII keeps IBM850, and a page forced through DbfReadOptions is used as
    // given.
    const Case cases[] = {
        {"DOS text, mixed case", "IBM850", QStringLiteral("Conceição João Ávila"), {}, "IBM850"},
        {"DOS text, capitals", "IBM850", QStringLiteral("CONCEIÇÃO AÇÃO"), {}, "IBM850"},
        {"Windows text, mixed case", "windows-1252", QStringLiteral("Conceição João Ávila"), {},
            "windows-1252"},
        {"Windows text, capitals", "windows-1252", QStringLiteral("CONCEIÇÃO AÇÃO"), {}, "windows-1252"},
        {"plain ASCII keeps the DOS default", "IBM850", QStringLiteral("JOAO DA SILVA"), {}, "IBM850"},
        {"a forced page wins over the contents", "IBM850", QStringLiteral("Conceição"), "windows-1252",
            "windows-1252"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("unmarked%1.dbf").arg(n++));
        DbfWriteOptions options;
        options.codePage = c.writtenIn;
        writeTable(file, {{"NOME", 'C', 40}, {"COD", 'N', 4}}, {{c.text, "1"}, {"OUTRO", "2"}}, options);
        DbfTable table(file, DbfReadOptions {c.forced});
        EXPECT_EQ(table.codePage().name(), c.expectedPage) << table.codePageOrigin().toStdString();
        // codePageOrigin mentions the choice by content exactly when no page was forced.
        EXPECT_EQ(
            table.codePageOrigin().contains(QStringLiteral("escolhida pelo conteúdo")), c.forced.isEmpty());
        // The text is compared only when the chosen page is the one it was written in. The forced
        // case decodes IBM850 bytes as windows-1252.
        if (c.expectedPage == c.writtenIn) {
            EXPECT_EQ(readAll(table).value(0).value(0), c.text);
        }
    }
}

// Padding is cut eight bytes at a time: only blanks and NULs go, whatever their mix and wherever
// the text ends against the eight-byte steps; a byte that shares the blank's bit does not.
TEST(DbfText, TrimmedRightCutsOnlyBlanksAndNuls)
{
    struct Case {
        QByteArray bytes;
        qsizetype kept;
    };
    // Two letters and fourteen blanks keep 2. A b after seven blanks keeps 9. Eight letters then
    // eight blanks keep 8, exactly on a step. 0xA0 and @ next to blanks stay, and a run of blanks
    // that ends in ! keeps all 16.
    const Case cases[] = {
        {QByteArray("ab") + QByteArray(14, ' '), 2},
        {QByteArray("ab ", 3) + QByteArray("\0 \0 \0 \0 \0 \0 \0", 13), 2},
        {QByteArray(16, ' '), 0},
        {QByteArray(16, '\0'), 0},
        {QByteArray("a       b       ", 16), 9},
        {QByteArray("abcdefgh") + QByteArray(8, ' '), 8},
        {QByteArray("a\xA0      ", 8), 2},
        {QByteArray("a@              ", 16), 2},
        {QByteArray("a") + QByteArray(7, ' ') + "\x20\x20\x20\x20\x20\x20\x20\x21", 16},
        {QByteArray(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dbftext::trimmedRight(c.bytes).size(), c.kept)
            << dbftext::printableBytes(c.bytes).toStdString();
}

// Numbers and dates are checked eight bytes at a time where they have their usual shape; the
// answer must be the grammar's whatever the length and wherever an odd byte falls.
TEST(DbfText, NumericFieldsAreCheckedByTheirGrammarWhateverTheirShape)
{
    // Optional blanks or NULs surround an optional number. The number has an optional sign, then
    // digits with an optional point or comma and more digits, or a separator followed by digits,
    // then an optional exponent with its own sign and digits. An all-blank field matches.
    const std::regex grammar(
        R"(^[ \x00]*(?:[+-]?(?:[0-9]+[.,]?[0-9]*|[.,][0-9]+)(?:[eE][+-]?[0-9]+)?)?[ \x00]*$)");
    const auto check = [&](const std::string& bytes) {
        // The view takes an explicit size, so NUL bytes count as part of the field.
        EXPECT_EQ(dbftext::isNumericField(QByteArrayView(bytes.data(), qsizetype(bytes.size()))),
            std::regex_match(bytes, grammar))
            << dbftext::printableBytes(QByteArray::fromStdString(bytes)).toStdString();
    };
    // Every text of up to four bytes over an alphabet that has each part of the grammar and
    // bytes next to the digits'.
    const std::string alphabet(" 09-.eA/:\0\xB9\xC6", 12);
    std::string bytes;
    // every(4) visits every text of 0 to 4 bytes over the 12-byte alphabet: 1 + 12 + 144 + 1728 +
    // 20736 = 22621 checks.
    const std::function<void(int)> every = [&](int left) {
        check(bytes);
        if (left == 0)
            return;
        for (const char c : alphabet) {
            bytes.push_back(c);
            every(left - 1);
            bytes.pop_back();
        }
    };
    every(4);
    // Right-aligned numbers as dBase writes them, up to two words and a part, each with one
    // byte changed at every position.
    for (int length = 1; length <= 20; ++length) {
        for (int digits = 1; digits <= length; ++digits) {
            const std::string number = std::string(std::size_t(length - digits), ' ')
                + std::string("12345678901234567890").substr(0, std::size_t(digits));
            check(number);
            for (int at = 0; at < length; ++at) {
                for (const char odd : alphabet) {
                    std::string changed = number;
                    changed[std::size_t(at)] = odd;
                    check(changed);
                }
            }
        }
    }
}
