/*
 * Rewrites a decimal text in a canonical digits-e-exponent form, so equal values written
 * differently give equal strings. For example, "1.50", "+0015e-1" and "1,5" all give "15e1",
 * meaning 0.15 × 10^1. Leading and trailing zeros are dropped; zero of either sign, and text with
 * no digits, give "0".
 */
#include "platform/dbf/DbfText.h"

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
    long long point = -1;
    // Both '.' and ',' mark the point, and if several appear the last one sets it. Parsing stops
    // at the first other character and ignores the rest.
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
        point += negativeExponent ? -exponent : exponent;
    }

    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        out += '0';
        return;
    }
    // Example: "-0.0320" gives digits 00320 and point 1; the first non-zero digit at index 2 moves
    // the point to -1, and trimming yields "-32e-1".
    point -= static_cast<long long>(first);
    const size_t last = digits.find_last_not_of('0');
    if (negative)
        out += '-';
    out.append(digits, first, last - first + 1);
    out += 'e';
    out += std::to_string(point);
}

} // namespace dbftext
