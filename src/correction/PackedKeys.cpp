/*
 * Packs many prescription keys into one growing UTF-16 text and generates the block statements
 * that read that text back. append() binds each key column into the kept value_ and writes it by
 * the kind the binding chose, so the order and kinds of the fields come only from keyColumns().
 * unpackedKeyDeclarations() and unpackedKeyStatements() walk the same keyColumns() in the same
 * order, and kindOf() probes each column's kind, so the writer and the reader agree on every
 * field's width.
 */
#include "correction/PackedKeys.h"

#include "correction/PrescriptionTable.h"
#include "platform/db/IBParam.h"

#include <charconv>
#include <iterator>
#include <stdexcept>

namespace {

// QDate's day number of 17 November 1858, day 0 of the packed dates.
constexpr qint64 kDayZero = 2400001;

// What each compared column takes, as its binding sets it.
TIBParam::Kind kindOf(const KeyColumn& column)
{
    // The kind comes from binding a default key, so the reader's layout follows what the column's
    // binding chooses, whatever the values.
    TIBParam probe;
    column.bind(probe, PrescriptionKey {});
    return probe.kind();
}

// Written straight into the text's room: this runs for every record.
char16_t* writeRightAligned(char16_t* out, qint64 value, int width)
{
    char digits[24];
    // 24 characters hold any qint64, whose longest form is 20 characters including the sign.
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    const int size = int(end - digits);
    if (size > width)
        throw std::logic_error("packed key: a number wider than its field");
    // Blanks fill the field on the left: 42 in a width of 11 is nine blanks and then "42".
    out = std::fill_n(out, width - size, u' ');
    return std::copy(digits, end, out);
}

char16_t* writeText(char16_t* out, QStringView text)
{
    const qsizetype size = text.size();
    if (size > 99)
        throw std::logic_error("packed key: a text longer than 99 characters");
    *out++ = char16_t(u'0' + size / 10);
    *out++ = char16_t(u'0' + size % 10);
    return std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), size, out);
}

}  // namespace

void PackedKeys::append(const PrescriptionKey& key)
{
    if (text_.capacity() < kCapacity)
        text_.reserve(kCapacity);
    const qsizetype start = text_.size();
    // begin is taken only after the resize, since the resize may move the text's storage.
    text_.resize(start + kLongestRecord);  // room for any record, cut to what it took below
    char16_t* const begin = reinterpret_cast<char16_t*>(text_.data());
    char16_t* out = begin + start;
    for (const KeyColumn& column : keyColumns()) {
        column.bind(value_, key);
        switch (value_.kind()) {
        case TIBParam::Kind::Integer:
            out = writeRightAligned(out, value_.integer(), kIntegerWidth);
            break;
        case TIBParam::Kind::Date:
            // A date that is not a day is written as 0 and marks the batch, which is then to be
            // sent some other way.
            incomplete_ = incomplete_ || !value_.date().isValid();
            out = writeRightAligned(
                out, value_.date().isValid() ? value_.date().toJulianDay() - kDayZero : 0, kDateWidth);
            break;
        case TIBParam::Kind::Text:
            out = writeText(out, value_.text());
            break;
        default:
            throw std::logic_error("packed key: a column bound in a way the layout does not know");
        }
    }
    text_.truncate(out - begin);
    ++count_;
}

void PackedKeys::clear()
{
    text_.resize(0);  // keeps its room for the next batch
    count_ = 0;
    incomplete_ = false;
}

QString unpackedKeyDeclarations()
{
    // KEY_AT starts at 1 because SQL SUBSTRING counts positions from 1.
    QString text = QStringLiteral("DECLARE KEY_AT INTEGER = 1; DECLARE KEY_LEN INTEGER;");
    for (const KeyColumn& column : keyColumns())
        text += QStringLiteral(" DECLARE %1 TYPE OF COLUMN %2.%3;")
                    .arg(keyParameterName(column), kPrescriptionTable, QLatin1String(column.column));
    return text;
}

QString unpackedKeyStatements()
{
    QStringList statements;
    for (const KeyColumn& column : keyColumns()) {
        const QString variable = keyParameterName(column);
        switch (kindOf(column)) {
        case TIBParam::Kind::Integer:
            // The blank-padded digits are assigned to a variable typed like the column, which
            // converts them as a typed parameter would.
            statements << QStringLiteral("%1 = SUBSTRING(KEYS FROM KEY_AT FOR %2); KEY_AT = KEY_AT + %2;")
                              .arg(variable)
                              .arg(PackedKeys::kIntegerWidth);
            break;
        case TIBParam::Kind::Date:
            statements << QStringLiteral(
                "%1 = DATE '1858-11-17' + CAST(SUBSTRING(KEYS FROM KEY_AT FOR %2) AS INTEGER); "
                "KEY_AT = KEY_AT + %2;")
                              .arg(variable)
                              .arg(PackedKeys::kDateWidth);
            break;
        default:
            // Text and any other kind: two length digits, then that many characters, so "07"
            // followed by "0001234" reads as a 7-character text and KEY_AT advances by 9.
            statements << QStringLiteral(
                "KEY_LEN = CAST(SUBSTRING(KEYS FROM KEY_AT FOR %2) AS INTEGER); "
                "%1 = SUBSTRING(KEYS FROM KEY_AT + %2 FOR KEY_LEN); KEY_AT = KEY_AT + %2 + KEY_LEN;")
                              .arg(variable)
                              .arg(PackedKeys::kLengthWidth);
            break;
        }
    }
    return statements.join(QLatin1Char(' '));
}
