/*
 * Brings the date texts of a conversion into one written form. validaData picks a rule by which
 * separator the text holds, testing "/" before "-" before ".". For a bare number it hands the text
 * to readDayCount, and dateFromDayCount turns that count into a date. trataOrdemData only reorders
 * fixed positions. The process-wide format settings supply the short date format and the decimal
 * separator.
 */
#include "toolkit/DateNormalisation.h"

#include "platform/Clock.h"
#include "platform/FormatSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace conversao {

namespace {

    // ASCII only, so other Unicode digits make readDayCount reject the text.
    bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

    constexpr double kFirstDayCount = -657434.0;  // 1 January 100
    constexpr double kEndDayCount = 2958466.0;  // 1 January 10000, the first count out of range

}  // namespace

std::optional<double> readDayCount(const QString& text, QChar decimalSeparator)
{
    qsizetype i = 0;
    qsizetype end = text.size();
    // Only U+0020 is trimmed; a tab or a non-breaking space stays and makes the text no number.
    while (i < end && text.at(i) == QLatin1Char(' '))
        ++i;
    while (end > i && text.at(end - 1) == QLatin1Char(' '))
        --end;

    // Checked by hand and handed over as plain ASCII, so that neither Qt's nor the C
    // library's idea of the locale takes part.
    std::string ascii;
    ascii.reserve(end - i);
    auto digits = [&]() {
        const qsizetype from = i;
        for (; i < end && isDigit(text.at(i)); ++i)
            ascii.push_back(char(text.at(i).unicode()));
        return QStringView(text).mid(from, i - from);
    };
    // from_chars takes no leading "+", so only a "-" is handed on.
    auto sign = [&]() {
        if (i < end && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
            const bool negative = text.at(i++) == QLatin1Char('-');
            if (negative)
                ascii.push_back('-');
            return negative;
        }
        return false;
    };
    auto leadingZeros = [](QStringView part) {
        qsizetype n = 0;
        while (n < part.size() && part.at(n) == QLatin1Char('0'))
            ++n;
        return n;
    };

    sign();
    const QStringView integer = digits();
    QStringView fraction;
    // Only the given separator opens a fraction. With ',' as separator, "1.5" stops at the point
    // and is rejected by the end check.
    if (i < end && text.at(i) == decimalSeparator) {
        ascii.push_back('.');
        ++i;
        fraction = digits();
    }
    // A lone sign or separator, such as "-" or ",", has no digits and is rejected here.
    if (integer.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    qint64 exponent = 0;
    if (i < end && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ascii.push_back('e');
        ++i;
        const bool negative = sign();
        const QStringView written = digits();
        if (written.isEmpty())
            return std::nullopt;
        for (QChar c : written)
            exponent = std::min<qint64>(exponent * 10 + (c.unicode() - '0'), 1'000'000'000);
        if (negative)
            exponent = -exponent;
    }
    if (i != end)
        return std::nullopt;

    double value = 0.0;
    const char* first = ascii.data();
    const char* last = first + ascii.size();
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range) {
        // Out of a double's reach: a magnitude below 1 underflowed and is as good as zero
        // days; anything larger overflowed and is no number.
        const qsizetype significantInteger = integer.size() - leadingZeros(integer);
        // This is the decimal order of the first significant digit. "1e400" gives 1 + 400 = 401
        // and is rejected; "0.0001e-400" gives -400 - 3 = -403 and reads as zero days.
        const qint64 order
            = significantInteger > 0 ? significantInteger + exponent : exponent - leadingZeros(fraction);
        return order <= 0 ? std::optional<double>(0.0) : std::nullopt;
    }
    if (ec != std::errc() || ptr != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<QDate> dateFromDayCount(double days)
{
    // Written as a negated range test so that a NaN, for which every comparison is false, is also
    // rejected.
    if (!(days >= kFirstDayCount && days < kEndDayCount))
        return std::nullopt;
    // Truncation goes toward zero: 2.75 is day 2, 1 January 1900, and -0.5 is day 0.
    return dateScaleZero().addDays(qint64(std::trunc(days)));
}

QString validaData(QString& data)
{
    const FormatSettings& settings = formatSettings();
    if (data.isEmpty() || data == QLatin1String("  -   -")) {
        data = formatDate(::today(), settings.shortDateFormat);
    } else if (data.contains(QLatin1Char('/'))) {
        data.replace(QLatin1Char('/'), QLatin1Char('.'));
    } else if (data.contains(QLatin1Char('-'))) {
        data.replace(QLatin1Char('-'), QLatin1Char('.'));
    } else if (data.contains(QLatin1Char('.'))) {
        // already written with points
    } else {
        std::optional<QDate> date;
        if (const auto days = readDayCount(data, settings.decimalSeparator))
            date = dateFromDayCount(*days);
        data = date ? formatDate(*date, QStringLiteral("DD/MM/YYYY")) : QString();
    }
    return data;
}

QString trataOrdemData(QString data)
{
    // Positions here count from 0, so mid(6, 2) is the day of a YYYYMMDD text. A shorter text
    // yields shorter pieces: "2019" gives "//2019".
    return data.mid(6, 2) + QLatin1Char('/') + data.mid(4, 2) + QLatin1Char('/') + data.mid(0, 4);
}

}  // namespace conversao
