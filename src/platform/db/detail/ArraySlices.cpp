/*
 * Moves an array column's whole value between the engine and ArrayValue as one slice.
 * ArrayShapes::of reads a column's element type, scale, length, character set and bounds per
 * dimension from the catalogue, once per relation and field, and refuses element types it cannot
 * carry. sliceDescription turns that shape into the SDL that getSlice and putSlice need. readArray
 * and writeArray then read or fill a zeroed buffer of fixed-size elements in row order. Each
 * element crosses as the engine's printed text for exact numbers, dates, times and booleans, as a
 * double for floats, or as decoded Windows-1252 text, so reading and writing use the same forms.
 */
#include "platform/db/detail/ArraySlices.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "platform/db/SqlText.h"
#include "platform/db/detail/FirebirdClient.h"
#include "platform/dbf/DbfText.h"

#include <QDate>
#include <QRegularExpression>
#include <cstring>
#include <ibase.h>
#include <limits>

using namespace Firebird;

namespace ib_detail {

namespace {

    // RDB$FIELDS.RDB$FIELD_TYPE of the element types an array can have.
    enum FieldType {
        kShort = 7,
        kLong = 8,
        kFloat = 10,
        kDate = 12,
        kTime = 13,
        kChar = 14,
        kInt64 = 16,
        kBoolean = 23,
        kDouble = 27,
        kTimestamp = 35,
        kVarchar = 37,
        kCstring = 40,
    };

    // In sliceCharset, ids 0 and 1 keep text as raw bytes; any other id is replaced by kWin1252.
    constexpr int kNoCharset = 0;
    constexpr int kOctets = 1;
    constexpr int kWin1252 = 53;

    bool isText(int type) { return type == kChar || type == kVarchar || type == kCstring; }

    // Texts travel as C strings (the bytes, then a zero byte; a VARYING element in a slice comes back
    // so too, without its length word): CHAR padding stays as stored, and a text cannot hold a zero
    // byte. Bytes without a character set stay bytes; any other text is carried in Windows-1252, the
    // layer's character set, and the engine converts it.
    int sliceCharset(const ArrayShape& shape)
    {
        return shape.charset == kNoCharset || shape.charset == kOctets ? shape.charset : kWin1252;
    }

    // Bytes of one element in the slice.
    unsigned elementSize(const ArrayShape& shape)
    {
        switch (shape.fieldType) {
        case kShort:
            return 2;
        case kLong:
        case kFloat:
        case kDate:
        case kTime:
            return 4;
        case kInt64:
        case kDouble:
        case kTimestamp:
            return 8;
        case kBoolean:
            return 1;
        default:
            // A text element takes its declared length plus one byte for the zero that ends it as
            // a C string, so CHAR(10) takes 11 bytes; every other case is the fixed size of its
            // engine type.
            return unsigned(shape.length) + 1;
        }
    }

    // Refuses an element type that elementBlrType has no BLR type for, naming the column and the
    // type number.
    [[noreturn]] void unsupported(const ArrayShape& shape)
    {
        throw DatabaseError(
            QStringLiteral("O array %1.%2 tem elementos de um tipo que este programa não lê (%3)")
                .arg(shape.relation, shape.field)
                .arg(shape.fieldType));
    }

    // The BLR type an element is described with in the SDL; every text kind, VARCHAR included, is
    // described as a zero-ended string, matching how elementSize and readElement treat it.
    unsigned char elementBlrType(const ArrayShape& shape)
    {
        switch (shape.fieldType) {
        case kShort:
            return blr_short;
        case kLong:
            return blr_long;
        case kInt64:
            return blr_int64;
        case kFloat:
            return blr_float;
        case kDouble:
            return blr_double;
        case kDate:
            return blr_sql_date;
        case kTime:
            return blr_sql_time;
        case kTimestamp:
            return blr_timestamp;
        case kBoolean:
            return blr_bool;
        default:
            if (isText(shape.fieldType))
                return blr_cstring2;
            // unsupported never returns, so no value is needed after it.
            unsupported(shape);
        }
    }

    // Two bytes, low byte first, as the SDL reads a word.
    void appendWord(QByteArray& sdl, int value)
    {
        sdl += char(value & 0xFF);
        sdl += char((value >> 8) & 0xFF);
    }

    // A name in the SDL: the verb, one byte of length, then the name's Windows-1252 bytes;
    // encodeWin1252 throws for a character outside that set.
    void appendName(QByteArray& sdl, unsigned char verb, const QString& name)
    {
        const QByteArray bytes = encodeWin1252(name);
        sdl += char(verb);
        sdl += char(bytes.size());
        sdl += bytes;
    }

    // A 32-bit number in the SDL: its verb, then four bytes, lowest first, so a bound of -1
    // becomes FF FF FF FF.
    void appendLiteral(QByteArray& sdl, int value)
    {
        sdl += char(isc_sdl_long_integer);
        for (int shift = 0; shift < 32; shift += 8)
            sdl += char((quint32(value) >> shift) & 0xFF);
    }

    // Names the offending element, made printable, and its column.
    [[noreturn]] void elementError(const ArrayShape& shape, const QVariant& element)
    {
        throw DatabaseError(
            QStringLiteral("O elemento \"%1\" não cabe no array %2.%3")
                .arg(dbftext::printableText(element.toString()), shape.relation, shape.field));
    }

    // The exact text back to its scaled integer, digit by digit: no rounding, nothing beyond the scale.
    qint64 exactValue(const ArrayShape& shape, const QVariant& element, qint64 lowest, qint64 highest)
    {
        // Example at scale -2: "-1.5" gives sign "-", whole part "1" and fraction "5", padded to
        // "50", so the digits are "150" and the result is -150; "1.234" has three decimals and is
        // refused, as are "1e3" and " 1".
        static const QRegularExpression form(QStringLiteral("^(-?)(\\d+)(?:\\.(\\d+))?$"));
        const QString text = element.toString();
        const QRegularExpressionMatch match = form.match(text);
        const int decimals = -shape.scale;
        if (!match.hasMatch() || match.capturedLength(3) > decimals)
            elementError(shape, element);
        const QString digits = match.captured(2) + match.captured(3).leftJustified(decimals, u'0');
        bool ok = false;
        const quint64 magnitude = digits.toULongLong(&ok);
        const bool negative = !match.captured(1).isEmpty();
        // The magnitude is checked in unsigned arithmetic, so a negative value may reach one past
        // highest: for qint16, -32768 passes and 32768 does not. A digit string too long for 64
        // bits fails toULongLong and is refused too.
        if (!ok || magnitude > (negative ? quint64(0) - quint64(lowest) : quint64(highest)))
            elementError(shape, element);
        // Negating in unsigned arithmetic avoids signed overflow for the lowest value.
        return negative ? qint64(quint64(0) - magnitude) : qint64(magnitude);
    }

    ISC_DATE dateValue(const ArrayShape& shape, const QVariant& element, const QString& text)
    {
        static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
        const QRegularExpressionMatch match = form.match(text);
        if (!match.hasMatch())
            elementError(shape, element);
        // QDate rejects a day the calendar lacks, such as 2023-02-30, which the pattern alone
        // would pass.
        const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        if (!date.isValid())
            elementError(shape, element);
        return util()->encodeDate(unsigned(date.year()), unsigned(date.month()), unsigned(date.day()));
    }

    ISC_TIME timeValue(const ArrayShape& shape, const QVariant& element, const QString& text)
    {
        static const QRegularExpression form(QStringLiteral("^(\\d{2}):(\\d{2}):(\\d{2})\\.(\\d{4})$"));
        const QRegularExpressionMatch match = form.match(text);
        // The captures are read before the match is checked; without a match they are empty and
        // give 0, and the check below still refuses the text.
        const unsigned h = match.captured(1).toUInt(), m = match.captured(2).toUInt(),
                       s = match.captured(3).toUInt();
        if (!match.hasMatch() || h > 23 || m > 59 || s > 59)
            elementError(shape, element);
        // The four digits go to encodeTime as ten-thousandths of a second, the engine's own time
        // unit.
        return util()->encodeTime(h, m, s, match.captured(4).toUInt());
    }

    QVariant readElement(const ArrayShape& shape, const unsigned char* at)
    {
        // Copies an element's bytes into a local of the type, so an element at any offset of the
        // slice is read regardless of alignment.
        const auto load = [at]<typename T>(T) {
            T value;
            std::memcpy(&value, at, sizeof value);
            return value;
        };
        switch (shape.fieldType) {
        case kShort:
            return engineExactText(load(qint16()), shape.scale);
        case kLong:
            return engineExactText(load(qint32()), shape.scale);
        case kInt64:
            return engineExactText(load(qint64()), shape.scale);
        case kFloat:
            return double(load(float()));
        case kDouble:
            return load(double());
        case kDate:
            return engineDateText(load(ISC_DATE()));
        case kTime:
            return engineTimeText(load(ISC_TIME()));
        case kTimestamp: {
            const auto stamp = load(ISC_TIMESTAMP());
            return engineDateText(stamp.timestamp_date) + u' ' + engineTimeText(stamp.timestamp_time);
        }
        case kBoolean:
            // Any non-zero byte reads as TRUE.
            return *at ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        default: {
            const char* text = reinterpret_cast<const char*>(at);
            // strnlen stops at the element's size, so a text that fills its whole room without a
            // zero byte is still cut at the element's end.
            return decodeWin1252(QByteArray(text, qsizetype(::strnlen(text, elementSize(shape)))));
        }
        }
    }

    template <typename Integer>
    void storeExact(unsigned char* at, const ArrayShape& shape, const QVariant& element)
    {
        // exactValue checks against the limits of this very width, so the narrowing cast cannot
        // lose digits.
        const Integer value = Integer(exactValue(
            shape, element, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
        std::memcpy(at, &value, sizeof value);
    }

    template <typename T> void store(unsigned char* at, T value) { std::memcpy(at, &value, sizeof value); }

    void writeElement(const ArrayShape& shape, const QVariant& element, unsigned char* at)
    {
        // The text form is taken once for every kind; the exact and float branches read element
        // themselves.
        const QString text = element.toString();
        switch (shape.fieldType) {
        case kShort:
            return storeExact<qint16>(at, shape, element);
        case kLong:
            return storeExact<qint32>(at, shape, element);
        case kInt64:
            return storeExact<qint64>(at, shape, element);
        case kFloat:
        case kDouble: {
            bool ok = false;
            const double value = element.toDouble(&ok);
            if (!ok)
                elementError(shape, element);
            // A FLOAT element holds the double narrowed to single precision.
            return shape.fieldType == kFloat ? store(at, float(value)) : store(at, value);
        }
        case kDate:
            return store(at, dateValue(shape, element, text));
        case kTime:
            return store(at, timeValue(shape, element, text));
        case kTimestamp: {
            // A timestamp is split at its first space into a date part and a time part, each
            // checked by its own reader.
            const qsizetype space = text.indexOf(u' ');
            if (space < 0)
                elementError(shape, element);
            return store(at,
                ISC_TIMESTAMP {dateValue(shape, element, text.left(space)),
                    timeValue(shape, element, text.mid(space + 1))});
        }
        case kBoolean:
            // Only the exact upper-case words are accepted, the forms readElement produces.
            if (text != QLatin1String("TRUE") && text != QLatin1String("FALSE"))
                elementError(shape, element);
            *at = text == QLatin1String("TRUE") ? 1 : 0;
            return;
        default: {
            const QByteArray bytes = encodeWin1252(text);
            // The byte count is held to the declared length, so the element's last byte stays zero
            // and ends the string; a zero byte inside would cut the text short, so it is refused.
            if (bytes.size() > shape.length || bytes.contains('\0'))
                elementError(shape, element);
            std::memcpy(at, bytes.constData(), std::size_t(bytes.size()));  // the slice is zeroed
        }
        }
    }

    // The bounds as [lower:upper, ...], e.g. [1:3, 0:4], for the message writeArray gives.
    QString boundsText(const QList<QPair<int, int>>& bounds)
    {
        QStringList parts;
        for (const auto& [lower, upper] : bounds)
            parts.append(QStringLiteral("%1:%2").arg(lower).arg(upper));
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }

}  // namespace

const ArrayShape& ArrayShapes::of(
    TIBDatabase& db, TIBTransaction& transaction, const char* relation, const char* field)
{
    // Names are trimmed first, so a name with trailing blanks and the same name without them share
    // one cache entry and match the same catalogue row.
    const QString relationName = decodeWin1252(relation).trimmed();
    const QString fieldName = decodeWin1252(field).trimmed();
    const QString key = relationName + u'.' + fieldName;
    if (const auto found = shapes_.constFind(key); found != shapes_.cend())
        return *found;
    TIBQuery query(&db);
    query.SetTransaction(&transaction);
    // One row per dimension, ordered by RDB$DIMENSION; the element columns repeat on each row, so
    // the loop keeps the last copy of them and appends one bound pair per row. CHARACTER_LENGTH is
    // preferred over FIELD_LENGTH so the length counts characters.
    query.SQL = {QStringLiteral(
        "SELECT F.RDB$FIELD_TYPE AS FIELD_TYPE, COALESCE(F.RDB$FIELD_SCALE, 0) AS SCALE, "
        "COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH) AS LEN, "
        "COALESCE(F.RDB$CHARACTER_SET_ID, 0) AS CHARSET, D.RDB$LOWER_BOUND AS LOWER_BOUND, "
        "D.RDB$UPPER_BOUND AS UPPER_BOUND "
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "JOIN RDB$FIELD_DIMENSIONS D ON D.RDB$FIELD_NAME = F.RDB$FIELD_NAME "
        "WHERE RF.RDB$RELATION_NAME = :TABLE_NAME AND RF.RDB$FIELD_NAME = :COLUMN_NAME "
        "ORDER BY D.RDB$DIMENSION")};
    query.ParamByName(QStringLiteral("TABLE_NAME")).SetAsString(relationName);
    query.ParamByName(QStringLiteral("COLUMN_NAME")).SetAsString(fieldName);
    ArrayShape shape;
    shape.relation = relationName;
    shape.field = fieldName;
    for (query.Open(); !query.Eof(); query.Next()) {
        shape.fieldType = query.FieldByName(QStringLiteral("FIELD_TYPE")).AsInteger();
        shape.scale = query.FieldByName(QStringLiteral("SCALE")).AsInteger();
        shape.length = query.FieldByName(QStringLiteral("LEN")).AsInteger();
        shape.charset = query.FieldByName(QStringLiteral("CHARSET")).AsInteger();
        shape.bounds.append({query.FieldByName(QStringLiteral("LOWER_BOUND")).AsInteger(),
            query.FieldByName(QStringLiteral("UPPER_BOUND")).AsInteger()});
    }
    query.Close();
    // No rows means the relation has no such field or the field has no dimensions.
    if (shape.bounds.isEmpty())
        throw DatabaseError(QStringLiteral("O catálogo não descreve o array %1").arg(key));
    elementBlrType(shape);  // refuses an element type it cannot carry, before any slice
    // Only a shape that passed the type check is cached, so a refused column is queried again on
    // each call.
    return *shapes_.insert(key, shape);
}

QByteArray sliceDescription(const ArrayShape& shape)
{
    QByteArray sdl;
    // The SDL opens with its version and a struct of one element given by its BLR type; integer
    // types add their scale byte, and text adds its character set and its room in bytes, the
    // declared length plus the ending zero.
    sdl += char(isc_sdl_version1);
    sdl += char(isc_sdl_struct);
    sdl += char(1);
    const unsigned char type = elementBlrType(shape);
    sdl += char(type);
    if (type == blr_short || type == blr_long || type == blr_int64)
        sdl += char(shape.scale);
    else if (type == blr_cstring2) {
        appendWord(sdl, sliceCharset(shape));
        appendWord(sdl, shape.length + 1);
    }
    appendName(sdl, isc_sdl_relation, shape.relation);
    appendName(sdl, isc_sdl_field, shape.field);
    // One loop per dimension, the first outermost: the slice holds the elements row by row.
    for (qsizetype d = 0; d < shape.bounds.size(); ++d) {
        // Loop variable d runs from the dimension's lower to its upper bound; for bounds
        // [(1,3),(0,4)] the SDL has do2 0 over 1..3 and do2 1 over 0..4, fifteen elements.
        sdl += char(isc_sdl_do2);
        sdl += char(d);
        appendLiteral(sdl, shape.bounds.at(d).first);
        appendLiteral(sdl, shape.bounds.at(d).second);
    }
    // The element itself: scalar 0, subscripted by every loop variable in dimension order, which
    // ties each buffer position to one element.
    sdl += char(isc_sdl_element);
    sdl += char(1);
    sdl += char(isc_sdl_scalar);
    sdl += char(0);
    sdl += char(shape.bounds.size());
    for (qsizetype d = 0; d < shape.bounds.size(); ++d) {
        sdl += char(isc_sdl_variable);
        sdl += char(d);
    }
    sdl += char(isc_sdl_eoc);
    return sdl;
}

ArrayValue readArray(
    IAttachment* attachment, ITransaction* transaction, const ArrayShape& shape, const ISC_QUAD& id)
{
    // Starts with the column's bounds and no elements; value.size() then gives the count those
    // bounds call for, which sizes the zeroed buffer at elementSize bytes apiece.
    ArrayValue value {shape.bounds, {}};
    const unsigned size = elementSize(shape);
    const qsizetype count = value.size();
    QByteArray slice(count * size, '\0');
    const QByteArray sdl = sliceDescription(shape);
    call([&](ThrowStatusWrapper* status) {
        // getSlice takes the ID by non-const pointer, so a copy is passed; the zero and null
        // pointer give the SDL no parameters.
        ISC_QUAD arrayId = id;
        attachment->getSlice(status, transaction, &arrayId, unsigned(sdl.size()),
            reinterpret_cast<const unsigned char*>(sdl.constData()), 0, nullptr, int(slice.size()),
            reinterpret_cast<unsigned char*>(slice.data()));
    });
    value.elements.reserve(count);
    const auto* at = reinterpret_cast<const unsigned char*>(slice.constData());
    // Element i sits at i times the element size, in the row order the SDL loops give.
    for (qsizetype i = 0; i < count; ++i)
        value.elements.append(readElement(shape, at + i * size));
    return value;
}

ISC_QUAD writeArray(
    IAttachment* attachment, ITransaction* transaction, const ArrayShape& shape, const ArrayValue& value)
{
    // The bounds must equal the column's pair for pair, and the element count must be what those
    // bounds call for; otherwise nothing is written.
    if (value.bounds != shape.bounds || value.elements.size() != value.size())
        throw DatabaseError(
            QStringLiteral("O array %1.%2 tem as dimensões %3, e o valor dado tem %4")
                .arg(shape.relation, shape.field, boundsText(shape.bounds), boundsText(value.bounds)));
    const unsigned size = elementSize(shape);
    QByteArray slice(value.elements.size() * size, '\0');
    auto* at = reinterpret_cast<unsigned char*>(slice.data());
    // Every element is converted before the engine is called, so one that does not fit throws with
    // nothing stored.
    for (qsizetype i = 0; i < value.elements.size(); ++i)
        writeElement(shape, value.elements.at(i), at + i * size);
    const QByteArray sdl = sliceDescription(shape);
    // A zeroed ID asks putSlice for a new array, whose ID it writes back here.
    ISC_QUAD id {};
    call([&](ThrowStatusWrapper* status) {
        attachment->putSlice(status, transaction, &id, unsigned(sdl.size()),
            reinterpret_cast<const unsigned char*>(sdl.constData()), 0, nullptr, int(slice.size()),
            reinterpret_cast<unsigned char*>(slice.data()));
    });
    return id;
}

}  // namespace ib_detail
