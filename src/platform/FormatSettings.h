#pragma once

#include <QDate>
#include <QString>
#include <optional>

// The process-wide regional format settings: what the operator's locale says about
// writing dates and numbers. Read once from the system locale at start-up; tests set them.
struct FormatSettings {
    QChar dateSeparator = QLatin1Char('/');
    // Short date pattern in the classic notation: d, dd, m, mm, yy, yyyy; a "/" in the
    // pattern stands for dateSeparator. Example: "dd/mm/yyyy".
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
    QChar decimalSeparator = QLatin1Char(',');

    // Derived from LC_TIME and LC_NUMERIC of the environment.
    static FormatSettings fromSystemLocale();
};

const FormatSettings& formatSettings();
void setFormatSettings(const FormatSettings& settings);

// Writes a date with a pattern in the classic notation ("DD/MM/YYYY", "dd/mm/yy", case-insensitive);
// "/" becomes the settings' date separator, other characters are copied. An invalid date
// writes as the empty text.
QString formatDate(const QDate& date, const QString& pattern);
QString formatDate(const QDate& date, const QString& pattern, const FormatSettings& settings);

// Reads a date text the way the settings' short date format orders day, month and year,
// with the settings' date separator between the parts. Two numbers take the current year;
// a year below 100 falls in the 50-year window around the current year. nullopt when the
// text is not such a date.
std::optional<QDate> parseDate(const QString& text);
std::optional<QDate> parseDate(const QString& text, const FormatSettings& settings);

// Reads a decimal number with the settings' decimal separator: blanks around it, a sign,
// digits, an optional fraction and exponent; no digit grouping. nullopt otherwise.
std::optional<double> parseFloat(const QString& text);
std::optional<double> parseFloat(const QString& text, const FormatSettings& settings);

// Day zero of the classic date scale: 30 December 1899, what an empty date reads as.
inline QDate dateScaleZero() { return QDate(1899, 12, 30); }
