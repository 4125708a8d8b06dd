/*
 * Tests validaData, which rewrites a typed date in place. Empty input becomes today; a date with
 * slashes or hyphens gets points for them; a plain number is read as a day count where day 0 is
 * 30/12/1899, and is written day first with the regional date separator. DateFixture pins today
 * and the regional settings with scoped guards, so every table row runs against one fixed today
 * and the settings it installs with setFormatSettings. The lower-level dateFromDayCount and
 * readDayCount, the nesting of the today() guard and trataOrdemData's reordering by position are
 * tested on their own.
 */
#include "toolkit/DateNormalisation.h"

#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "testing/ScopedState.h"

#include <gtest/gtest.h>

#include <limits>

using namespace conversao;

namespace {

// The cases show the first member as the date separator that replaces the format's slashes and the
// last as the decimal separator used for day counts.
const FormatSettings kBrazil = {u'/', QStringLiteral("dd/mm/yyyy"), u','};
const FormatSettings kPointSeparated = {u'.', QStringLiteral("dd/mm/yyyy"), u','};
const FormatSettings kIsoPointDecimal = {u'-', QStringLiteral("yyyy/mm/dd"), u'.'};

// Pins the clock and the regional settings, and gives the process its own back afterwards.
class DateFixture : public ::testing::Test {
private:
    ScopedFormatSettings settings_;
    // Both guards are members, so each test's fixture undoes its changes when it is destroyed,
    // whatever the test left set.
    ScopedToday today_ {QDate(2025, 12, 14)};
};

// settings is a pointer so that the table can stay a constant array over the three shared settings
// objects.
struct ValidaDataCase {
    const char* name;
    const FormatSettings* settings;
    const char16_t* input;
    const char16_t* expected;
};

// gtest prints a failing parameter by its name rather than as raw bytes.
void PrintTo(const ValidaDataCase& c, std::ostream* os) { *os << c.name; }

class ValidaDataTable : public DateFixture, public ::testing::WithParamInterface<ValidaDataCase> { };

TEST_P(ValidaDataTable, RewritesDataAndReturnsIt)
{
    const ValidaDataCase& c = GetParam();
    setFormatSettings(*c.settings);
    QString data = QString::fromUtf16(c.input);
    // validaData takes its argument by reference and rewrites it, so both the returned text and
    // the argument are compared.
    const QString result = validaData(data);
    EXPECT_EQ(result, QString::fromUtf16(c.expected));
    EXPECT_EQ(data, result);
}

// Rows are grouped by the case validaData picks. Blank input or the empty mask gives today. Any
// slash turns slashes into points; without a slash, any hyphen turns hyphens into points, so -5
// and 1e-400 take that path; a point leaves the text alone. Anything else must parse whole as a
// day count with the regional decimal separator; sign, fraction, exponent and surrounding spaces
// are allowed, but tabs, grouping and non-ASCII digits are not. For example, 5, is day 5, which is
// 04/01/1900. 2958466 and 20191225 lie past the last day and give an empty text.
const ValidaDataCase kCases[] = {
    {"Empty_Today", &kBrazil, u"", u"14/12/2025"},
    {"EmptyMask_Today", &kBrazil, u"  -   -", u"14/12/2025"},
    {"Space_NoNumber", &kBrazil, u" ", u""},
    {"Slashes", &kBrazil, u"25/12/2019", u"25.12.2019"},
    {"Hyphens", &kBrazil, u"25-12-2019", u"25.12.2019"},
    {"SlashWinsOverHyphen", &kBrazil, u"25/12-2019", u"25.12-2019"},
    {"Points_Unchanged", &kBrazil, u"25.12.2019", u"25.12.2019"},
    {"OtherMaskWithHyphens", &kBrazil, u" -  -", u" .  ."},
    {"NegativeIsHyphenCase", &kBrazil, u"-5", u".5"},
    {"PointDecimalUnderCommaIsPointCase", &kBrazil, u"4.3e4", u"4.3e4"},
    {"DayCount", &kBrazil, u"43000", u"22/09/2017"},
    {"DayCountFractionAndSpaces", &kBrazil, u" 43000,75 ", u"22/09/2017"},
    {"DayCountHalf", &kBrazil, u"43000,5", u"22/09/2017"},
    {"DayZero", &kBrazil, u"0", u"30/12/1899"},
    {"PlusSign", &kBrazil, u"+43000", u"22/09/2017"},
    {"Exponent", &kBrazil, u"43e3", u"22/09/2017"},
    {"ExponentWithFraction", &kBrazil, u"4,3E+4", u"22/09/2017"},
    {"FractionOnly", &kBrazil, u",5", u"30/12/1899"},
    {"TrailingSeparator", &kBrazil, u"5,", u"04/01/1900"},
    {"LastDay", &kBrazil, u"2958465", u"31/12/9999"},
    {"LastDayLateInIt", &kBrazil, u"2958465,999", u"31/12/9999"},
    {"DayAfterLast", &kBrazil, u"2958466", u""},
    {"YearMonthDayIsOutOfRange", &kBrazil, u"20191225", u""},
    {"Letters", &kBrazil, u"abc", u""},
    {"SeparatorAlone", &kBrazil, u",", u""},
    {"ExponentWithoutDigits", &kBrazil, u"1e", u""},
    {"ExponentAlone", &kBrazil, u"e5", u""},
    {"Grouping", &kBrazil, u"43 000", u""},
    {"TabIsNoSpace", &kBrazil, u"\t43000", u""},
    {"NonAsciiDigits", &kBrazil, u"\u0664\u0663", u""},
    {"OverflowingExponent", &kBrazil, u"1e400", u""},
    {"NegativeExponentIsHyphenCase", &kBrazil, u"1e-400", u"1e.400"},
    {"PlusSignInExponent", &kBrazil, u"43e+3", u"22/09/2017"},

    {"PointDate_DayCount", &kPointSeparated, u"43000", u"22.09.2017"},
    {"PointDate_Today", &kPointSeparated, u"", u"14.12.2025"},
    {"PointDate_SlashesStillPoints", &kPointSeparated, u"25/12/2019", u"25.12.2019"},

    {"PointDecimal_HalfFails", &kIsoPointDecimal, u"43000,5", u""},
    {"PointDecimal_TodayInShortFormat", &kIsoPointDecimal, u"", u"2025-12-14"},
    {"PointDecimal_DayCountAlwaysDayFirst", &kIsoPointDecimal, u"43000", u"22-09-2017"},
};

// The generator makes each row's name the test name, so names must stay unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(DateNormalisation, ValidaDataTable, ::testing::ValuesIn(kCases),
    [](const auto& info) { return std::string(info.param.name); });

// Hundreds of digits: too large is no number, too small is day 0.
TEST_F(DateFixture, ValidaDataOfMantissaBeyondDouble)
{
    setFormatSettings(kBrazil);
    QString huge = u'1' + QString(400, u'0');
    EXPECT_EQ(validaData(huge), QString());
    QString tiny = QStringLiteral("0,") + QString(400, u'0') + u'1';
    EXPECT_EQ(validaData(tiny), QStringLiteral("30/12/1899"));
    // 0,(400 zeros)1 is 10^-401, and the exponent 380 lifts it only to 10^-21. That is still under
    // one day, so the result stays day 0.
    QString tinyScaledUp = QStringLiteral("0,") + QString(400, u'0') + QStringLiteral("1e380");
    EXPECT_EQ(validaData(tinyScaledUp), QStringLiteral("30/12/1899"));
}

TEST(DateNormalisation, DayCountRangeLimits)
{
    // Day -657434 is the first accepted day. Half a day less is refused even though its date part
    // would truncate to that same day.
    EXPECT_EQ(dateFromDayCount(-657434), QDate(100, 1, 1));
    EXPECT_EQ(dateFromDayCount(-657435), std::nullopt);
    EXPECT_EQ(dateFromDayCount(-657434.5), std::nullopt);
    // Part of a day past the last count still maps to the last day.
    EXPECT_EQ(dateFromDayCount(2958465.99), QDate(9999, 12, 31));
    EXPECT_EQ(dateFromDayCount(2958466), std::nullopt);
    EXPECT_EQ(dateFromDayCount(43000), QDate(2017, 9, 22));
    EXPECT_EQ(dateFromDayCount(1), QDate(1899, 12, 31));
    // The date part truncates toward zero: half a day either side of day 0 is still day 0.
    EXPECT_EQ(dateFromDayCount(-0.5), QDate(1899, 12, 30));
    EXPECT_EQ(dateFromDayCount(-1.5), QDate(1899, 12, 29));
    EXPECT_EQ(dateFromDayCount(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(dateFromDayCount(std::numeric_limits<double>::infinity()), std::nullopt);
}

TEST(DateNormalisation, ReadDayCountTakesSignedNumbers)
{
    // The decimal separator is passed in, so 1.5 fails under a comma and parses under a point. A
    // sign must be single and must be followed by digits.
    EXPECT_EQ(readDayCount(QStringLiteral(" -657434 "), u','), -657434.0);
    EXPECT_EQ(readDayCount(QStringLiteral("-1,5e-1"), u','), -0.15);
    EXPECT_EQ(readDayCount(QStringLiteral("1.5"), u','), std::nullopt);
    EXPECT_EQ(readDayCount(QStringLiteral("1.5"), u'.'), 1.5);
    EXPECT_EQ(readDayCount(QStringLiteral("--1"), u'.'), std::nullopt);
    EXPECT_EQ(readDayCount(QStringLiteral("-"), u'.'), std::nullopt);
    EXPECT_EQ(readDayCount(QStringLiteral("+1"), u'.'), 1.0);
    // Beyond a double: tiny is zero, huge is no number, whatever the sign.
    EXPECT_EQ(readDayCount(QStringLiteral("-1e-400"), u'.'), 0.0);
    EXPECT_EQ(readDayCount(QStringLiteral("-1e400"), u'.'), std::nullopt);
    EXPECT_EQ(readDayCount(QStringLiteral("0.001e-399"), u'.'), 0.0);
    EXPECT_EQ(readDayCount(QStringLiteral("1000e-400"), u'.'), 0.0);
}

TEST(Clock, TodayIsFixedForTheGuardsLifetimeAndTheSystemClockComesBack)
{
    {
        // The inner guard overrides the outer one, and its destruction restores the outer date
        // rather than the system clock.
        ScopedToday outer(QDate(2001, 2, 3));
        EXPECT_EQ(today(), QDate(2001, 2, 3));
        {
            ScopedToday inner(QDate(1999, 12, 31));
            EXPECT_EQ(today(), QDate(1999, 12, 31));
        }
        EXPECT_EQ(today(), QDate(2001, 2, 3)) << "the inner guard puts the outer date back";
    }
    // Read between two looks at the system clock, so that midnight in between does not matter.
    const QDate before = QDate::currentDate();
    const QDate seen = today();
    const QDate after = QDate::currentDate();
    EXPECT_TRUE(seen == before || seen == after) << seen.toString(Qt::ISODate).toStdString();
}

struct OrderCase {
    const char16_t* input;
    const char16_t* expected;
};

// The input is cut by position, not parsed: characters 7 and 8, then 5 and 6, then 1 to 4, joined
// with slashes. So 2019122 gives 2/12/2019, 2019-12-25 gives 2-/-1/2019, and anything past the
// eighth character is dropped.
TEST(DateNormalisation, TrataOrdemData)
{
    const OrderCase cases[] = {
        {u"20191225", u"25/12/2019"},
        {u"", u"//"},
        {u"2019122", u"2/12/2019"},
        {u"201912251", u"25/12/2019"},
        {u"2019-12-25", u"2-/-1/2019"},
        {u"2019", u"//2019"},
    };
    ScopedFormatSettings guard(kPointSeparated);  // the slash is fixed, whatever the date separator
    for (const OrderCase& c : cases)
        EXPECT_EQ(trataOrdemData(QString::fromUtf16(c.input)), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.input).toStdString();
}

}  // namespace
