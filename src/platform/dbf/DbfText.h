#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

// Helpers for the ASCII texts stored in table fields, shared by the table reader and the query.
namespace dbftext {

// dBase pads with blanks; some writers pad with NULs instead.
inline bool isBlank(char c) { return c == ' ' || c == '\0'; }

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline QByteArrayView trimmedRight(QByteArrayView bytes)
{
    const char* data = bytes.data();
    qsizetype end = bytes.size();
    // Eight bytes at a time: a byte is a blank or a NUL exactly when no bit but 0x20 is set. A
    // wide field holding a short text is mostly padding.
    while (end >= 8) {
        quint64 word;
        std::memcpy(&word, data + end - 8, 8);
        const quint64 kept = word & ~quint64(0x2020202020202020);
        if (kept == 0) {
            end -= 8;
            continue;
        }
        if constexpr (std::endian::native == std::endian::little) {
            // Bit 7 of each byte set when the byte is not padding; the highest such byte is the
            // text's last.
            constexpr quint64 kLow7 = 0x7F7F7F7F7F7F7F7F;
            const quint64 notPadding = (((kept & kLow7) + kLow7) | kept) & ~kLow7;
            return bytes.first(end - 8 + (63 - std::countl_zero(notPadding)) / 8 + 1);
        }
        break;
    }
    while (end > 0 && isBlank(data[end - 1]))
        --end;
    return bytes.first(end);
}

inline QByteArrayView trimmed(QByteArrayView bytes)
{
    bytes = trimmedRight(bytes);
    qsizetype begin = 0;
    while (begin < bytes.size() && isBlank(bytes[begin]))
        ++begin;
    return bytes.sliced(begin);
}

// The usual number as dBase writes it, right-aligned: spaces, then digits up to the end (at
// least one). Eight bytes at a time; false says only that the bytes have some other shape.
inline bool isBlanksThenDigits(QByteArrayView bytes)
{
    if constexpr (std::endian::native != std::endian::little)
        return false;
    constexpr quint64 kSpaces = 0x2020202020202020;
    constexpr quint64 kHighBits = 0x8080808080808080;
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    bool digits = false;
    while (left > 0) {
        const qsizetype n = std::min<qsizetype>(left, 8);
        // A short last word is filled up with '0', which passes as a digit.
        quint64 word = 0x3030303030303030;
        if (n == 8) {
            std::memcpy(&word, p, 8);
        } else {
            for (qsizetype i = 0; i < n; ++i)
                word = (word & ~(quint64(0xFF) << (8 * i))) | quint64(uchar(p[i])) << (8 * i);
        }
        if (!digits) {
            // The spaces in front become '0' too; the first other byte starts the digits.
            const quint64 notSpace = word ^ kSpaces;
            const int spaces = notSpace == 0 ? 8 : std::countr_zero(notSpace) / 8;
            if (spaces >= n) {
                p += n, left -= n;
                continue;
            }
            word |= 0x1010101010101010 & ((quint64(1) << (8 * spaces)) - 1);
            digits = true;
        }
        if (((word - 0x3030303030303030) | (word + 0x4646464646464646)) & kHighBits)
            return false;
        p += n, left -= n;
    }
    return digits;
}

// The same test for a number of at most eight bytes read as one little-endian word, its bytes at
// the high end and the low end filled with blanks: a few operations for the usual field. The word
// with its blanks turned into '0', eight digits, when it passes; 0 when it does not.
inline quint64 zeroFilledDigits(quint64 word)
{
    constexpr quint64 kSpaces = 0x2020202020202020;
    const quint64 notSpace = word ^ kSpaces;
    if (notSpace >> 56 == 0)
        return 0;  // ends in a blank, or is all blanks
    const int spaceBits = std::countr_zero(notSpace) & ~7;
    word |= 0x1010101010101010 & ((quint64(1) << spaceBits) - 1);
    return ((word - 0x3030303030303030) | (word + 0x4646464646464646)) & 0x8080808080808080 ? 0 : word;
}

// The number eight digits write, read as one little-endian word with the first digit lowest, as
// zeroFilledDigits gives them: pairs of digits, then pairs of pairs, each step a multiply.
inline qint32 eightDigitsValue(quint64 word)
{
    quint64 v = word - 0x3030303030303030;
    v = v * 10 + (v >> 8);
    v = ((v & 0x000000FF000000FF) * (100 + (quint64(1000000) << 32))
            + (v >> 16 & 0x000000FF000000FF) * (1 + (quint64(10000) << 32)))
        >> 32;
    return qint32(v);
}

// The day eight bytes YYYYMMDD stand for, read as one little-endian word: the century, the year
// of the century, the month and the day as four 16-bit numbers from the low end; 0 when the bytes
// are not the digits of a real day of year 1 or later. A few word operations, as it runs for every
// date of every record; the calendar is looked at only for 29 February.
inline quint64 storedDateParts(quint64 word)
{
    // All eight bytes from '0' to '9': none falls below '0', and none moved up by 0x46 reaches
    // 0x80. The first byte out of that range shows its top bit (the bytes before it neither
    // borrow nor carry), so no bad date passes.
    if (((word - 0x3030303030303030) | (word + 0x4646464646464646)) & 0x8080808080808080)
        return 0;
    const quint64 digits = word - 0x3030303030303030;
    const quint64 parts = (digits & 0x00FF00FF00FF00FF) * 10 + (digits >> 8 & 0x00FF00FF00FF00FF);
    // The last day of each month number from 0 to 99; 0 for the numbers that are no month.
    static constexpr std::array<quint8, 100> kLastDay = [] {
        std::array<quint8, 100> last {};
        const quint8 months[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        std::copy(std::begin(months), std::end(months), last.begin() + 1);
        return last;
    }();
    const unsigned month = unsigned(parts >> 32 & 0xFFFF);
    const unsigned day = unsigned(parts >> 48);
    if (day - 1 >= kLastDay[month] || (parts & 0xFFFFFFFF) == 0)
        return 0;
    if (month == 2 && day == 29) {
        const unsigned year = unsigned(parts & 0xFFFF) * 100 + unsigned(parts >> 16 & 0xFFFF);
        if (year % 4 != 0 || (year % 100 == 0 && year % 400 != 0))
            return 0;
    }
    return parts;
}

inline quint64 storedDateParts(QByteArrayView bytes)
{
    return bytes.size() == 8 ? storedDateParts(qFromLittleEndian<quint64>(bytes.data())) : 0;
}

// A numeric field's bytes: blank, or [sign] digits [. or , digits] [e [sign] digits] with a digit
// before the exponent and blanks (or NULs) around it. The comma is what some writers use as the
// decimal point. One pass, as it runs for every number of every record.
inline bool isNumericField(QByteArrayView bytes)
{
    if (isBlanksThenDigits(bytes))
        return true;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p != end && isBlank(*p))
        ++p;
    if (p == end)
        return true;
    if (*p == '-' || *p == '+')
        ++p;
    int digits = 0;
    while (p != end && isDigit(*p))
        ++p, ++digits;
    if (p != end && (*p == '.' || *p == ','))
        ++p;
    while (p != end && isDigit(*p))
        ++p, ++digits;
    if (digits == 0)
        return false;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '-' || *p == '+'))
            ++p;
        int exponentDigits = 0;
        while (p != end && isDigit(*p))
            ++p, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    while (p != end && isBlank(*p))
        ++p;
    return p == end;
}

// Writes a decimal text (a non-blank one that isNumericField accepts) in a form that is equal for equal
// values: "12", "12.0", "012.00" and "1.2e1" all give "12e2". Zero gives "0".
void appendCanonicalDecimal(QByteArrayView text, std::string& out);

// A numeric field's value (bytes that isNumericField accepts) as dBase programs show it: no
// blanks, no leading or trailing fractional zeros, no exponent, "." as the decimal point.
// "12.00" gives "12", "012.50" "12.5", "-0.00" "0", "1,5e3" "1500"; blank gives "".
QString plainDecimal(QByteArrayView bytes);

// Bytes of a table shown in a message: printable ASCII as is, anything else as \xNN, so that no
// control character reaches the screen and no byte is taken for another.
QString printableBytes(QByteArrayView bytes);
// Text from a table (or a path) shown in a message: control and format characters as \xNN
// or \uNNNN, the rest as is.
QString printableText(QStringView text);
// A file or folder path in a message: native separators, control characters escaped.
QString printablePath(const QString& path);

}  // namespace dbftext
