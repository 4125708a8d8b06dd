/*
 * Tests how PackedKeys turns prescription keys into text and back. Each key is written as
 * fixed-width or length-prefixed fields, and appended keys are simply joined one after another.
 * The kCases table is checked two ways: each key is packed on its own, and all keys are packed
 * into one shared batch. A key with an invalid date marks the batch incomplete until it is
 * cleared. An EXECUTE BLOCK built from unpackedKeyDeclarations and unpackedKeyStatements must read
 * the packed text back into the same keys, in the order they were appended.
 */
#include "correction/PackedKeys.h"
#include "correction/PrescriptionTable.h"
#include "platform/db/IBQuery.h"
#include "support/DestinationDatabase.h"

#include <gtest/gtest.h>

namespace {

// Sixty characters, the width of T VARCHAR(60) in the block, so its length prefix is the two
// digits "60".
const QString kLongestTreatment = QString(60, u'x');

// The parts of a packed record, one a value.
QString parts(std::initializer_list<const char*> values)
{
    // Joins the pieces with nothing between them, so each expected field stays readable on its own
    // in the table.
    QString text;
    for (const char* value : values)
        text += QString::fromLatin1(value);
    return text;
}

// The day numbers count from 1858-11-17, the Modified Julian Day epoch. For example, 2020-01-31 is
// 58879 and 0001-01-01 is -678575, both right-aligned in eight characters.
const struct {
    const char* name;
    // The fields are number, client, doctor, date and treatment, in the order the block returns
    // them as N, C, M, D and T.
    PrescriptionKey key;
    // In key order: the number right-aligned in 11 characters, each text as its length in two
    // digits and then itself, the date as its day number from 17 November 1858 in 8.
    QString packed;
} kCases[] = {
    {"plain",
        {7, QStringLiteral("00000009"), QStringLiteral("00000001"), QDate(2020, 1, 31),
            QStringLiteral("Miopia")},
        parts({"          7", "0800000009", "0800000001", "   58879", "06Miopia"})},
    {"the widest number and the first day",
        {-2147483647 - 1, QStringLiteral("1"), QStringLiteral("2"), QDate(1, 1, 1), QStringLiteral("T")},
        parts({"-2147483648", "011", "012", " -678575", "01T"})},
    {"the last day and the longest text",
        {2147483647, QStringLiteral("A"), QStringLiteral("B"), QDate(9999, 12, 31), kLongestTreatment},
        parts({" 2147483647", "01A", "01B", " 2973483", "60"}) + kLongestTreatment},
    {"empty texts and day 0", {0, QString(), QString(), QDate(1858, 11, 17), QString()},
        parts({"          0", "00", "00", "       0", "00"})},
    {"blank texts keep their blanks at both ends",
        {1, QStringLiteral("   "), QStringLiteral(" 1 "), QDate(1899, 12, 30), QStringLiteral("  Miopia ")},
        parts({"          1", "03   ", "03 1 ", "   15018", "09  Miopia "})},
};

}  // namespace

TEST(PackedKeys, EachValueTakesItsWidthAndTextsTheirLengthFirst)
{
    PackedKeys packed;
    QString all;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh batch for each case, so its text holds only that one key and can be compared
        // with the case's expected text alone.
        PackedKeys one;
        one.append(c.key);
        EXPECT_EQ(one.text().toStdString(), c.packed.toStdString());
        // The check includes the widest number and the 60-character treatment.
        EXPECT_LE(one.text().size(), PackedKeys::kLongestKey);
        EXPECT_FALSE(one.incomplete());
        packed.append(c.key);
        all += c.packed;
    }
    // The batch adds no separators or count, so its text is exactly the expected pieces joined in
    // append order.
    EXPECT_EQ(packed.text().toStdString(), all.toStdString());
    EXPECT_EQ(packed.count(), int(std::size(kCases)));
}

// A date that is no day cannot be carried: the batch says so, and a cleared one starts whole.
TEST(PackedKeys, AnInvalidDateLeavesTheBatchIncomplete)
{
    PackedKeys packed;
    packed.append(kCases[0].key);
    PrescriptionKey noDay = kCases[0].key;
    noDay.vDataReceita = QDate();
    // Appending still counts the key, as the next check shows with two, even though its date
    // cannot be carried.
    packed.append(noDay);
    EXPECT_TRUE(packed.incomplete());
    EXPECT_EQ(packed.count(), 2);
    // Clearing resets the count, the text and the incomplete flag together.
    packed.clear();
    EXPECT_FALSE(packed.incomplete());
    EXPECT_EQ(packed.count(), 0);
    EXPECT_TRUE(packed.text().isEmpty());
    packed.append(kCases[1].key);
    EXPECT_FALSE(packed.incomplete());
}

// The block's statements read back, into variables typed like the columns, exactly the keys that
// were packed: blanks, empty texts, the widest values and the longest text alike.
TEST(PackedKeys, TheBlockUnpacksWhatWasPacked)
{
    DestinationDatabase destination;
    const auto db = destination.connect();
    PackedKeys packed;
    for (const auto& c : kCases)
        packed.append(c.key);
    // Maps a key field to its column and then to the variable name that the unpacking statements
    // assign.
    const auto variable = [](KeyField field) { return keyParameterName(keyColumn(field)); };
    TIBQuery query(db.get());
    query.SQL = {
        QStringLiteral("EXECUTE BLOCK (KEYS VARCHAR(%1) CHARACTER SET WIN1252 = :KEYS, RECORDS "
                       "INTEGER = :RECORDS) RETURNS (N INTEGER, C VARCHAR(8), M VARCHAR(8), D DATE, "
                       "T VARCHAR(60)) AS %2 DECLARE DONE INTEGER = 0; BEGIN WHILE (DONE < RECORDS) DO "
                       "BEGIN %3 N = %4; C = %5; M = %6; D = %7; T = %8; SUSPEND; DONE = DONE + 1; END END")
            .arg(PackedKeys::kCapacity)
            .arg(unpackedKeyDeclarations(), unpackedKeyStatements(), variable(KeyField::Number),
                variable(KeyField::Client), variable(KeyField::Doctor), variable(KeyField::Date),
                variable(KeyField::Treatment))};
    query.ParamByName(QStringLiteral("KEYS")).SetAsString(packed.text());
    // The packed text carries no count of its own, so RECORDS tells the loop how many keys to
    // read. The block returns one row per key through SUSPEND.
    query.ParamByName(QStringLiteral("RECORDS")).SetAsInteger(packed.count());
    query.Open();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Every case must yield a row, in the order the keys were appended.
        ASSERT_FALSE(query.Eof());
        const PrescriptionKey read {query.FieldByName(QStringLiteral("N")).AsInteger(),
            query.FieldByName(QStringLiteral("C")).AsString(),
            query.FieldByName(QStringLiteral("M")).AsString(),
            query.FieldByName(QStringLiteral("D")).AsDate(),
            query.FieldByName(QStringLiteral("T")).AsString()};
        // The whole key is compared, so leading and trailing blanks, empty texts and the extreme
        // numbers and dates must all survive the round trip.
        EXPECT_EQ(read, c.key);
        query.Next();
    }
    // There must be no row beyond the keys that were packed.
    EXPECT_TRUE(query.Eof());
}
