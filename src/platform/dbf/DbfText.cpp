/*
 * Puts the decimal texts of numeric fields into forms that compare or display, and escapes table
 * bytes, text and paths for messages. appendCanonicalDecimal reduces a number to its sign,
 * significant digits and decimal exponent, so that equal values give equal strings. plainDecimal
 * writes that form back out without an exponent, except for values no field could hold. The three
 * printable functions work on their own and share no state.
 */
#include "platform/dbf/DbfText.h"

#include <QDir>

#include <algorithm>

namespace dbftext {

void appendCanonicalDecimal(QByteArrayView text, std::string& out)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';

    // The value is 0.<digits> * 10^point once the leading zeros are gone.
    std::string digits;
    // -1 means no decimal point has been seen yet; the point is then put after the last digit. For
    // "012.50" the digits are "01250" with point 3; the leading zero moves it to 2, and the result
    // is "125e2".
    long long point = -1;
    for (; i < n && (isDigit(text[i]) || text[i] == '.' || text[i] == ','); ++i) {
        if (isDigit(text[i]))
            digits.push_back(text[i]);
        else
            point = static_cast<long long>(digits.size());
    }
    if (point < 0)
        point = static_cast<long long>(digits.size());
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '-' || text[i] == '+'))
            negativeExponent = text[i++] == '-';
        long long exponent = 0;
        for (; i < n && isDigit(text[i]); ++i)
            exponent = std::min(exponent * 10 + (text[i] - '0'), 1000000LL);
        // For "1.2e1", the digits "12" with point 1 become point 2, which gives "12e2".
        point += negativeExponent ? -exponent : exponent;
    }

    const size_t first = digits.find_first_not_of('0');
    // An all-zero value gives "0" with no sign, so "-0.00" compares equal to "0".
    if (first == std::string::npos) {
        out += '0';
        return;
    }
    point -= static_cast<long long>(first);
    const size_t last = digits.find_last_not_of('0');
    if (negative)
        out += '-';
    out.append(digits, first, last - first + 1);
    out += 'e';
    out += std::to_string(point);
}

QString plainDecimal(QByteArrayView bytes)
{
    const QByteArrayView core = trimmed(bytes);
    if (core.isEmpty())
        return {};
    // Whole numbers without a leading zero, the usual content of a code, are already plain.
    const qsizetype firstDigit = core[0] == '-' ? 1 : 0;
    // "-0" and "007" fail this test and go through the canonical form, which drops the sign and
    // leading zeros.
    const bool plainAlready = core.size() > firstDigit && (core[firstDigit] != '0' || core.size() == 1)
        && std::all_of(core.begin() + firstDigit, core.end(), isDigit);
    if (plainAlready)
        return QString::fromLatin1(core);

    std::string canonical;  // "<digits>e<point>": the value is 0.<digits> * 10^point
    appendCanonicalDecimal(core, canonical);
    if (canonical == "0")
        return QStringLiteral("0");
    const bool negative = canonical[0] == '-';
    const size_t e = canonical.find('e');
    const std::string digits = canonical.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    const long long point = std::stoll(canonical.substr(e + 1));
    const long long count = static_cast<long long>(digits.size());

    std::string text = negative ? "-" : "";
    // For "1e100" the canonical form is "1e101", and 101 exceeds 1 + 64, so the text is "1e100":
    // the exponent drops by one because one digit stays before the point.
    if (point > count + 64 || point < -64) {
        // An exponent no field width could write out: kept as one digit, fraction and exponent.
        text += digits.substr(0, 1);
        if (count > 1)
            text += '.' + digits.substr(1);
        text += 'e' + std::to_string(point - 1);
    } else if (point <= 0) {
        // "5e-2" gives "0." then two zeros then "5", that is "0.005".
        text += "0." + std::string(size_t(-point), '0') + digits;
    } else if (point >= count) {
        // "15e4" gives "1500", the value of "1,5e3".
        text += digits + std::string(size_t(point - count), '0');
    } else {
        text += digits.substr(0, size_t(point)) + '.' + digits.substr(size_t(point));
    }
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString printableBytes(QByteArrayView bytes)
{
    QString text;
    for (const char c : bytes) {
        const uchar u = uchar(c);
        // The backslash is escaped as well, so that a literal backslash is never mistaken for the
        // start of an escape.
        if (u >= 0x20 && u < 0x7F && c != '\\')
            text += QLatin1Char(c);
        else
            text += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return text;
}

QString printableText(QStringView text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        const bool hidden = category == QChar::Other_Control || category == QChar::Other_Format
            || category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
        if (!hidden)
            shown += c;
        else if (c.unicode() <= 0xFF)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return shown;
}

QString printablePath(const QString& path) { return printableText(QDir::toNativeSeparators(path)); }

}  // namespace dbftext
