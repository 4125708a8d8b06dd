#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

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
    // Eight bytes at a time while each is a blank or a NUL, the only bytes with no bit but 0x20:
    // a wide field holding a short text is mostly padding.
    while (end >= 8) {
        quint64 word;
        std::memcpy(&word, data + end - 8, 8);
        if ((word & ~quint64(0x2020202020202020)) != 0)
            break;
        end -= 8;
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

// A numeric field's bytes: blank, or [sign] digits [. or , digits] [e [sign] digits] with a digit
// before the exponent and blanks (or NULs) around it. The comma is what some writers use as the
// decimal point. One pass, as it runs for every number of every record.
inline bool isNumericField(QByteArrayView bytes)
{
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
