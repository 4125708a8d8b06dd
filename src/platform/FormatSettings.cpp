/*
 * Reads date and number formats from the locale environment variables on first use and keeps them
 * in one process-wide object that setFormatSettings may replace. Dates are formatted and parsed
 * with a classic pattern of d, m and y letters plus '/' for the separator. Parsing takes the day,
 * month and year order from shortDateFormat and places two-digit years around today(). Each format
 * or parse function has an overload taking explicit settings; the others use the current ones.
 */
#include "platform/FormatSettings.h"

#include "platform/Clock.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {

FormatSettings& current()
{
    // Initialised once, so later changes to the environment have no effect unless
    // setFormatSettings is called.
    static FormatSettings settings = FormatSettings::fromSystemLocale();
    return settings;
}

QLocale localeOf(const char* category)
{
    // LC_ALL overrides the category, which overrides LANG. Everything from the first '.' is
    // dropped, so "pt_BR.UTF-8" gives "pt_BR". A value with no '.' stays whole, since left(-1)
    // returns all of it.
    const char* names[] = {"LC_ALL", category, "LANG"};
    for (const char* name : names) {
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty())
            return QLocale(QString::fromLatin1(value.left(value.indexOf('.'))));
    }
    return QLocale::c();
}

// Qt's short date pattern ("dd/MM/yyyy", "M/d/yy") in the classic notation ("dd/mm/yyyy"),
// with the separator pulled out.
void takeShortDate(const QString& qtPattern, FormatSettings& settings)
{
    QString pattern;
    QChar separator;
    // "dd/MM/yyyy" gives "dd/mm/yyyy" with '/', and "dd.MM.yyyy" gives the same pattern with '.'.
    // Only the first non-letter becomes the separator, a run of them collapses to one '/', and
    // other letters are dropped.
    for (QChar c : qtPattern) {
        if (c == QLatin1Char('d') || c == QLatin1Char('y')) {
            pattern += c;
        } else if (c == QLatin1Char('M')) {
            pattern += QLatin1Char('m');
        } else if (!c.isLetter()) {
            if (separator.isNull())
                separator = c;
            if (!pattern.endsWith(QLatin1Char('/')))
                pattern += QLatin1Char('/');
        }
    }
    // A pattern with no separator or no letters leaves the defaults in place.
    if (!separator.isNull() && !pattern.isEmpty()) {
        settings.dateSeparator = separator;
        settings.shortDateFormat = pattern;
    }
}

enum class Part { Day, Month, Year };

QList<Part> dateOrder(const QString& pattern)
{
    QList<Part> order;
    for (QChar c : pattern.toLower()) {
        // part is computed before the filter below, so any other letter maps to Year here but is
        // then skipped.
        const Part part = c == QLatin1Char('d') ? Part::Day
            : c == QLatin1Char('m')             ? Part::Month
                                                : Part::Year;
        if (c != QLatin1Char('d') && c != QLatin1Char('m') && c != QLatin1Char('y'))
            continue;
        if (!order.contains(part))
            order.append(part);
    }
    // A pattern lacking any of the three parts falls back to day, month, year.
    if (order.size() != 3)
        order = {Part::Day, Part::Month, Part::Year};
    return order;
}

int windowedYear(int year, int digits)
{
    if (digits > 2)
        return year;
    // Two-digit years fall within 50 years either side of the current year.
    const int now = today().year();
    // If the current year were 2030, "81" gives 2081, which is over 2080, so it becomes 1981. "80"
    // stays 2080 and "20" stays 2020.
    int candidate = now / 100 * 100 + year;
    if (candidate > now + 50)
        candidate -= 100;
    else if (candidate <= now - 50)
        candidate += 100;
    return candidate;
}

}  // namespace

FormatSettings FormatSettings::fromSystemLocale()
{
    FormatSettings settings;
    takeShortDate(localeOf("LC_TIME").dateFormat(QLocale::ShortFormat), settings);
    const QString decimal = localeOf("LC_NUMERIC").decimalPoint();
    // A decimal point longer than one character is ignored and the default kept.
    if (decimal.size() == 1)
        settings.decimalSeparator = decimal.at(0);
    return settings;
}

const FormatSettings& formatSettings() { return current(); }

void setFormatSettings(const FormatSettings& settings) { current() = settings; }

QString formatDate(const QDate& date, const QString& pattern) { return formatDate(date, pattern, current()); }

QString formatDate(const QDate& date, const QString& pattern, const FormatSettings& settings)
{
    if (!date.isValid())
        return {};
    QString out;
    const QString p = pattern.toLower();
    // Runs of the same letter are read together. For d and m, one letter means no padding and two
    // or more pad to two digits. For y, up to two letters give the last two digits and more give
    // four. Day 7, month 3 under "d/mm" gives "7/03".
    for (int i = 0; i < p.size();) {
        const QChar c = p.at(i);
        int run = 1;
        while (i + run < p.size() && p.at(i + run) == c)
            ++run;
        if (c == QLatin1Char('d')) {
            out += run >= 2 ? QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'))
                            : QString::number(date.day());
        } else if (c == QLatin1Char('m')) {
            out += run >= 2 ? QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'))
                            : QString::number(date.month());
        } else if (c == QLatin1Char('y')) {
            out += run <= 2 ? QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0'))
                            : QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
        } else if (c == QLatin1Char('/')) {
            out += QString(run, settings.dateSeparator);
        } else {
            // The original pattern is copied here, so other characters keep their case; only the
            // matching used the lowered copy.
            out += pattern.mid(i, run);
        }
        i += run;
    }
    return out;
}

std::optional<QDate> parseDate(const QString& text) { return parseDate(text, current()); }

std::optional<QDate> parseDate(const QString& text, const FormatSettings& settings)
{
    // Only the configured separator splits the text, so "5-3-2024" under '/' is one part and is
    // refused.
    const QStringList parts = text.trimmed().split(settings.dateSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    QList<int> numbers;
    QList<int> digits;
    for (const QString& part : parts) {
        const QString t = part.trimmed();
        bool ok = false;
        const int value = t.toInt(&ok);
        // toInt would accept a sign, so the digit check limits each part to one to four plain
        // digits.
        if (!ok || t.isEmpty() || t.size() > 4
            || !std::all_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); }))
            return std::nullopt;
        numbers.append(value);
        digits.append(t.size());
    }
    const QList<Part> order = dateOrder(settings.shortDateFormat);
    int day = 0, month = 0, year = today().year();
    int slot = 0;
    for (Part part : order) {
        // Two numbers are day and month in pattern order, with the current year; "5/3" under dd/mm
        // gives day 5, month 3.
        if (part == Part::Year && numbers.size() == 2)
            continue;  // two numbers: the year is the current one
        if (slot >= numbers.size())
            return std::nullopt;
        const int value = numbers.at(slot);
        if (part == Part::Day)
            day = value;
        else if (part == Part::Month)
            month = value;
        else
            year = windowedYear(value, digits.at(slot));
        ++slot;
    }
    const QDate date(year, month, day);
    // An impossible date such as day 31 of month 4 or month 13 gives nullopt rather than rolling
    // over.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<double> parseFloat(const QString& text) { return parseFloat(text, current()); }

std::optional<double> parseFloat(const QString& text, const FormatSettings& settings)
{
    QString t = text;
    // Only spaces are trimmed, not tabs or other whitespace.
    while (!t.isEmpty() && t.front() == QLatin1Char(' '))
        t.remove(0, 1);
    while (!t.isEmpty() && t.back() == QLatin1Char(' '))
        t.chop(1);
    // ASCII digits only; the C locale reads the number whatever the process locale says.
    const QString d = QRegularExpression::escape(QString(settings.decimalSeparator));
    const QRegularExpression shape(
        QStringLiteral("^[+-]?([0-9]+(%1[0-9]*)?|%1[0-9]+)([eE][+-]?[0-9]+)?$").arg(d));
    if (!shape.match(t).hasMatch())
        return std::nullopt;
    // The shape allows at most one separator, so swapping it for '.' gives a number the C locale
    // reads.
    t.replace(settings.decimalSeparator, QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}
