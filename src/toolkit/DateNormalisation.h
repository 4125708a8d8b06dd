#pragma once

// Normalisation of the date texts of a data conversion, under the process-wide regional
// format settings (platform/FormatSettings.h).

#include <QDate>
#include <QString>
#include <optional>

namespace conversao {

// Rewrites Data in place and returns its final value:
// - empty or "  -   -": today's date (platform/Clock.h) in the short date format;
// - holding "/": every "/" becomes "." (anything else stays);
// - else holding "-": every "-" becomes ".";
// - else holding ".": unchanged;
// - otherwise a day count read with the decimal separator, written as DD/MM/YYYY with the
//   date separator; a text that is no number, or a count outside the date range, gives "".
// Never throws.
QString validaData(QString& data);

// The 2 characters from position 7, "/", the 2 from position 5, "/", the 4 from position 1:
// "20191225" gives "25/12/2019". Missing characters are left out; nothing is checked.
QString trataOrdemData(QString data);

// The calendar date of a day count on the classic scale (day 0 is 30 December 1899, the
// fraction is the time of day and truncates toward zero). nullopt outside the counts that
// run from -657434 (1 January 100) up to, not including, 2958466 (1 January 10000).
std::optional<QDate> dateFromDayCount(double days);

// Reads a number as a day count: spaces (U+0020 only) around it, an optional sign, ASCII
// digits with an optional fraction after the decimal separator, an optional exponent.
// nullopt for anything else and for magnitudes beyond a double.
std::optional<double> readDayCount(const QString& text, QChar decimalSeparator);

}  // namespace conversao
