/*
 * Tests sqlNumeral, which writes a double as SQL numeral text, and
 * TConversao::PGravaEstoqueProduto, which inserts one MVGERAL movement row. The posting tests run
 * once under each of two regional format settings with a fixed today. fixture.rows sees only
 * committed rows while rowsOf reads through the test's own connection, so comparing the two shows
 * that the insert stays in the caller's open transaction until PConfirmaTransacao commits it.
 */
#include "platform/FormatSettings.h"
#include "support/DestinationDatabase.h"
#include "testing/ScopedState.h"
#include "toolkit/StockPosting.h"
#include "toolkit/classConversao.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

namespace {

// Fifteen significant digits round 0.1 + 0.2 to 0.3 and 123456789012345678 to 1.23456789012346E17;
// the exponent is upper-case, with no plus sign and no leading zeros.
TEST(SqlNumeral, WritesFifteenSignificantDigitsWithAPointAndExponentWhereNeeded)
{
    const struct {
        double value;
        const char* numeral;
    } cases[] = {
        {10, "10"},
        {12.5, "12.5"},
        {-3.25, "-3.25"},
        {0, "0"},
        {0.1 + 0.2, "0.3"},
        {1e20, "1E20"},
        {1e-7, "1E-7"},
        {-2.5e-10, "-2.5E-10"},
        {123456789012345678.0, "1.23456789012346E17"},
        {99999.99, "99999.99"},
    };
    {
        // Every expected numeral uses a point and no grouping, whatever these regional settings
        // hold.
        const ScopedFormatSettings commaDecimals(
            {QLatin1Char('.'), QStringLiteral("dd.mm.yyyy"), QLatin1Char(',')});
        for (const auto& c : cases)
            EXPECT_EQ(conversao::sqlNumeral(c.value), QLatin1String(c.numeral)) << c.numeral;
    }
    // NaN and infinities have no numeral, so both throw.
    EXPECT_THROW(conversao::sqlNumeral(std::numeric_limits<double>::quiet_NaN()), Exception);
    EXPECT_THROW(conversao::sqlNumeral(-std::numeric_limits<double>::infinity()), Exception);
}

class StockPostingTest : public ::testing::TestWithParam<FormatSettings> {
protected:
    // Members are built in declaration order, so the format settings and the fixed day are in
    // force before the connection and TConversao exist, and they are undone after those are
    // destroyed.
    ScopedFormatSettings settings {GetParam()};
    ScopedToday fixedDay {QDate(2026, 3, 5)};

    DestinationDatabase fixture;
    std::unique_ptr<TIBDatabase> db = fixture.connect();
    // c holds db's raw pointer; declaring it after db destroys c first.
    TConversao c {db.get()};

    static QString allRows()
    {
        // The brackets make spaces in CODEMPRESA visible, as in "[ 1]".
        return QStringLiteral(
            "select '[' || CODEMPRESA || ']', TIPOAGENTE, CODIGOAGENTE, DOCUMENTO, CODPROD, CODGRADE, "
            "DT_MOVIMENTO, TIPOMOV from MVGERAL order by CODMOV");
    }
    // The three numbers as stored, compared exactly.
    std::vector<std::array<double, 3>> numbers()
    {
        // The numbers are read as doubles and compared exactly, so no text formatting can hide a
        // rounding.
        TIBQuery query(db.get());
        query.SQL
            = {QStringLiteral("select QUANTIDADE, PRECOCUSTO, PRECOMEDIO from MVGERAL order by CODMOV")};
        std::vector<std::array<double, 3>> result;
        for (query.Open(); !query.Eof(); query.Next())
            result.push_back({query.FieldByName(QStringLiteral("QUANTIDADE")).AsDouble(),
                query.FieldByName(QStringLiteral("PRECOCUSTO")).AsDouble(),
                query.FieldByName(QStringLiteral("PRECOMEDIO")).AsDouble()});
        return result;
    }
};

TEST_P(StockPostingTest, WritesOneRowDatedTodayInTheCallersTransaction)
{
    // An empty and a whitespace-only company are both written as "00", while " 1" is kept as
    // given; the quote in the product code is stored unchanged.
    c.PGravaEstoqueProduto(db.get(), QString(), QStringLiteral("LENTE'01"), 10, 12.5, -3.25);
    c.PGravaEstoqueProduto(
        db.get(), QStringLiteral(" \t"), QStringLiteral("LENTE'01"), 1e20, 1e-7, 0.1 + 0.2);
    c.PGravaEstoqueProduto(db.get(), QStringLiteral(" 1"), QStringLiteral("ARM"), -0.5, 0, 1234567.125);
    const QStringList expected = {
        "[00]|F|000000|05032026|LENTE'01|0000|2026-03-05|04",
        "[00]|F|000000|05032026|LENTE'01|0000|2026-03-05|04",
        "[ 1]|F|000000|05032026|ARM|0000|2026-03-05|04",
    };
    EXPECT_EQ(rowsOf(*db, allRows()), expected);
    const std::vector<std::array<double, 3>> stored = numbers();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], (std::array<double, 3> {10, 12.5, -3.25}));
    // 0.1 + 0.2 is stored as exactly 0.3, matching sqlNumeral's fifteen-digit rounding.
    EXPECT_EQ(stored[1], (std::array<double, 3> {1e20, 1e-7, 0.3}));
    EXPECT_EQ(stored[2], (std::array<double, 3> {-0.5, 0, 1234567.125}));

    // Before the commit the fixture sees no rows, so PGravaEstoqueProduto does not commit; after
    // PConfirmaTransacao all three rows are visible.
    EXPECT_TRUE(fixture.rows(allRows()).isEmpty());
    c.PConfirmaTransacao(db->DefaultTransaction());
    EXPECT_EQ(fixture.rows(allRows()), expected);
}

TEST_P(StockPostingTest, AFailingInsertReachesTheCallerAndKeepsTheCallersWork)
{
    c.PGravaEstoqueProduto(db.get(), QStringLiteral("01"), QStringLiteral("ARM"), 1, 2, 3);
    // A 21-character product code makes the insert fail with DatabaseError, yet the transaction
    // stays open with the earlier row in it and nothing committed.
    EXPECT_THROW(
        c.PGravaEstoqueProduto(db.get(), QStringLiteral("01"), QString(21, QLatin1Char('P')), 1, 2, 3),
        DatabaseError);
    EXPECT_TRUE(db->DefaultTransaction()->InTransaction());
    EXPECT_EQ(rowsOf(*db, QStringLiteral("select CODPROD from MVGERAL")), QStringList({"ARM"}));
    EXPECT_TRUE(fixture.rows(QStringLiteral("select CODPROD from MVGERAL")).isEmpty());
}

// The two settings differ in date separator, date order and their third field; the name lambda
// labels each run by its index.
INSTANTIATE_TEST_SUITE_P(RegionalSettings, StockPostingTest,
    ::testing::Values(FormatSettings {QLatin1Char('/'), QStringLiteral("dd/mm/yyyy"), QLatin1Char(',')},
        FormatSettings {QLatin1Char('-'), QStringLiteral("mm/dd/yyyy"), QLatin1Char('.')}),
    [](const auto& info) { return info.index == 0 ? "DayMonthYear" : "MonthDayYear"; });

}  // namespace
