/*
 * Checks date and number parsing and date formatting driven by a FormatSettings value, which holds
 * a date separator, a short date format and a decimal separator. It also checks that
 * fromSystemLocale builds those settings from the LC_ALL locale. Parsing returns std::nullopt for
 * text that does not follow the settings' order, for impossible dates, for foreign separators or
 * digits, and for numbers out of range.
 */
#include "platform/FormatSettings.h"

#include "testing/ScopedState.h"

#include <gtest/gtest.h>

TEST(FormatSettings, ReadsAndWritesDatesInTheSettingsOrder)
{
    const FormatSettings br {u'/', QStringLiteral("dd/mm/yyyy"), u','};
    const FormatSettings us {u'/', QStringLiteral("m/d/yyyy"), u'.'};
    const FormatSettings de {u'.', QStringLiteral("dd.mm.yyyy"), u','};
    EXPECT_EQ(parseDate(QStringLiteral("05/03/2009"), br), QDate(2009, 3, 5));
    EXPECT_EQ(parseDate(QStringLiteral("25/12/2019"), br), QDate(2019, 12, 25));
    EXPECT_EQ(parseDate(QStringLiteral("05/03/2009"), us), QDate(2009, 5, 3));
    // Read month first, 25 is no month, so text that br accepts is refused here.
    EXPECT_EQ(parseDate(QStringLiteral("25/12/2019"), us), std::nullopt);
    EXPECT_EQ(parseDate(QStringLiteral("25.12.2019"), de), QDate(2019, 12, 25));
    EXPECT_EQ(parseDate(QStringLiteral("31/02/2020"), br), std::nullopt);
    EXPECT_EQ(parseDate(QStringLiteral("2019-12-25"), br), std::nullopt);

    // Two-digit years and missing years, under a fixed today of 14 December 2025: the window
    // runs from 1976 to 2075.
    ScopedToday today(QDate(2025, 12, 14));
    EXPECT_EQ(parseDate(QStringLiteral("1/2/30"), br), QDate(2030, 2, 1));
    EXPECT_EQ(parseDate(QStringLiteral("1/2/75"), br), QDate(2075, 2, 1));
    EXPECT_EQ(parseDate(QStringLiteral("1/2/76"), br), QDate(1976, 2, 1));
    // A year written with four digits is taken as written, even with leading zeros; the two-digit
    // window does not apply.
    EXPECT_EQ(parseDate(QStringLiteral("1/2/0030"), br), QDate(30, 2, 1));
    // With no year given, the year of the fixed today is used.
    EXPECT_EQ(parseDate(QStringLiteral("25/12"), br), QDate(2025, 12, 25));

    // Upper-case codes are accepted, and the format's "/" is printed as the settings' separator,
    // so de gives dots.
    EXPECT_EQ(formatDate(QDate(2009, 3, 5), QStringLiteral("DD/MM/YYYY"), de), QStringLiteral("05.03.2009"));
    EXPECT_EQ(formatDate(QDate(2009, 3, 5), us.shortDateFormat, us), QStringLiteral("3/5/2009"));
    EXPECT_EQ(formatDate(QDate(), QStringLiteral("DD/MM/YYYY"), br), QString());
}

TEST(FormatSettings, ReadsNumbersWithTheDecimalSeparatorOnly)
{
    const FormatSettings br {u'/', QStringLiteral("dd/mm/yyyy"), u','};
    EXPECT_EQ(parseFloat(QStringLiteral(" 43000,75 "), br), 43000.75);
    EXPECT_EQ(parseFloat(QStringLiteral("-1,5e2"), br), -150.0);
    EXPECT_EQ(parseFloat(QStringLiteral("43000.75"), br), std::nullopt);
    // A thousands separator is not skipped, so the whole text is refused.
    EXPECT_EQ(parseFloat(QStringLiteral("1.234,5"), br), std::nullopt);
    EXPECT_EQ(parseFloat(QStringLiteral("١٢"), br), std::nullopt);  // digits other than ASCII
    EXPECT_EQ(parseFloat(QStringLiteral("1e999"), br), std::nullopt);
}

TEST(FormatSettings, ComesFromTheLocaleOfTheEnvironment)
{
    const FormatSettings br = [] {
        ScopedEnv locale("LC_ALL", QByteArray("pt_BR.UTF-8"));
        return FormatSettings::fromSystemLocale();
    }();
    const FormatSettings us = [] {
        ScopedEnv locale("LC_ALL", QByteArray("en_US.UTF-8"));
        return FormatSettings::fromSystemLocale();
    }();
    EXPECT_EQ(br.dateSeparator, u'/');
    EXPECT_EQ(br.shortDateFormat, QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(br.decimalSeparator, u',');
    // en_US gives a two-digit year in its short format, unlike the "m/d/yyyy" used for us in the
    // first test.
    EXPECT_EQ(us.shortDateFormat, QStringLiteral("m/d/yy"));
    EXPECT_EQ(us.decimalSeparator, u'.');
}
