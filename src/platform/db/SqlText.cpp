/*
 * Rewrites statement text and writes SQL literals. translateNamedParameters scans the text,
 * copying strings, quoted identifiers and comments whole through skipUntranslated, and turns each
 * ":NAME" into "?" while listing the names; engineStatement restricts that to the parameter list
 * of EXECUTE BLOCK for PSQL text. Literals come either from a QVariant chosen by ColumnKind, or
 * straight from a raw row into a byte buffer: space is reserved from sqlLiteralBound,
 * putSqlLiteral writes into it and the buffer is cut to what was written. Text bound for the
 * database goes through Windows-1252, with UnstorableTextError for any character that code page
 * lacks.
 */
#include "platform/db/SqlText.h"

#include "platform/Error.h"
#include "platform/SingleByteCodePage.h"
#include "platform/db/RawRow.h"

#include <QRegularExpression>
#include <cstring>
#include <ibase.h>

namespace {

// A name starts with an ASCII letter or underscore; digits and "$" may follow after the first
// character.
bool isNameStart(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool isNameChar(QChar c) { return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'$'; }

// For a q'...' string, a bracket opener closes with its partner and any other character closes
// with itself: q'{it's}' ends at "}'".
QChar closingQuoteDelimiter(QChar open)
{
    switch (open.unicode()) {
    case u'(':
        return u')';
    case u'{':
        return u'}';
    case u'[':
        return u']';
    case u'<':
        return u'>';
    default:
        return open;
    }
}

// Index just past a construct the translator must copy unchanged, or `from` when none starts here.
qsizetype skipUntranslated(const QString& sql, qsizetype from)
{
    const qsizetype n = sql.size();
    const QChar c = sql.at(from);
    auto next = [&](qsizetype i) { return i < n ? sql.at(i) : QChar(); };
    // A q directly after a name character belongs to that name and does not open a string; an
    // unterminated q-string runs to the end of the text.
    if ((c == u'q' || c == u'Q') && next(from + 1) == u'\'' && from + 2 < n
        && (from == 0 || !isNameChar(sql.at(from - 1)))) {
        const QChar close = closingQuoteDelimiter(sql.at(from + 2));
        for (qsizetype i = from + 3; i + 1 < n; ++i)
            if (sql.at(i) == close && sql.at(i + 1) == u'\'')
                return i + 2;
        return n;
    }
    // A doubled quote stays inside: 'it''s' is one string, and a ":X" within quotes or a quoted
    // identifier is never a parameter.
    if (c == u'\'' || c == u'"') {
        for (qsizetype i = from + 1; i < n; ++i) {
            if (sql.at(i) == c) {
                if (next(i + 1) == c) {  // doubled quote inside
                    ++i;
                    continue;
                }
                return i + 1;
            }
        }
        return n;
    }
    // A line comment is copied through its newline, so a colon inside it stays untouched.
    if (c == u'-' && next(from + 1) == u'-') {
        const qsizetype end = sql.indexOf(u'\n', from);
        return end < 0 ? n : end + 1;
    }
    if (c == u'/' && next(from + 1) == u'*') {
        const qsizetype end = sql.indexOf(QStringLiteral("*/"), from + 2);
        return end < 0 ? n : end + 2;
    }
    return from;
}

}  // namespace

// Each occurrence makes its own slot, names upper-cased: "a = :Id or b = :ID" gives "a = ? or b =
// ?" with slot names ID, ID.
TranslatedStatement translateNamedParameters(const QString& sql)
{
    TranslatedStatement out;
    out.text.reserve(sql.size());
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const qsizetype skipped = skipUntranslated(sql, i);
        if (skipped != i) {
            out.text += QStringView(sql).mid(i, skipped - i);
            i = skipped;
            continue;
        }
        // A colon not followed by a name start, as in "::" or ":1", is copied as it is.
        if (sql.at(i) == u':' && i + 1 < n && isNameStart(sql.at(i + 1))) {
            qsizetype end = i + 2;
            while (end < n && isNameChar(sql.at(end)))
                ++end;
            out.slotNames.append(sql.mid(i + 1, end - i - 1).toUpper());
            out.text += u'?';
            i = end;
            continue;
        }
        out.text += sql.at(i);
        ++i;
    }
    return out;
}

// Only whitespace may precede the keywords, and \b keeps "PROCEDURES" from matching PROCEDURE.
bool isPsqlStatement(const QString& sql)
{
    static const QRegularExpression psql(
        QStringLiteral("^\\s*(EXECUTE\\s+BLOCK|(CREATE(\\s+OR\\s+ALTER)?|ALTER|RECREATE)\\s+"
                       "(PROCEDURE|TRIGGER|FUNCTION|PACKAGE))\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return psql.match(sql).hasMatch();
}

namespace {

// The parameter list of "EXECUTE BLOCK (...)": from its "(" to just past the matching ")", or
// an empty range when the block takes no parameters.
std::pair<qsizetype, qsizetype> executeBlockHeader(const QString& sql)
{
    static const QRegularExpression start(
        QStringLiteral("^\\s*EXECUTE\\s+BLOCK\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = start.match(sql);
    if (!match.hasMatch())
        return {0, 0};
    // The pattern ends with "(", so capturedEnd() - 1 is the index of that parenthesis.
    const qsizetype open = match.capturedEnd() - 1;
    int depth = 0;
    // Depth counts from the opening "(": in "EXECUTE BLOCK (y VARCHAR(5) = :y) AS" the "(5)" goes
    // to 2 and back, and the range ends just past the ")" after :y; parentheses in strings or
    // comments are skipped.
    for (qsizetype i = open; i < sql.size();) {
        const qsizetype skipped = skipUntranslated(sql, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        if (sql.at(i) == u'(')
            ++depth;
        else if (sql.at(i) == u')' && --depth == 0)
            return {open, i + 1};
        ++i;
    }
    // With no matching ")" the range is empty and the block is treated as taking no parameters.
    return {0, 0};
}

}  // namespace

TranslatedStatement engineStatement(const QString& sql)
{
    if (!isPsqlStatement(sql))
        return translateNamedParameters(sql);
    // In a block's parameter list ":NAME" is the value the block is called with (the engine
    // wants "?" there); in its body it is a local variable and stays.
    const auto [from, to] = executeBlockHeader(sql);
    // A PSQL statement without a block header, such as CREATE PROCEDURE, goes out unchanged with
    // no slots, so its ":x" variables stay.
    if (from == to)
        return {sql, {}};
    TranslatedStatement header = translateNamedParameters(sql.mid(from, to - from));
    // Only the header is translated; the text before it and the whole body are copied unchanged.
    return {sql.left(from) + header.text + sql.mid(to), header.slotNames};
}

QString quotedSqlString(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Reads from the quote at `at`, of either kind, undoubling inner quotes; it returns the index past
// the closing quote, or -1 when none comes: "'it''s' x" at 0 gives content it's and returns 7.
qsizetype readQuoted(QStringView text, qsizetype at, QString& content)
{
    const QChar quote = text.at(at);
    content.clear();
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        if (text.at(i) != quote) {
            content += text.at(i);
        } else if (i + 1 < text.size() && text.at(i + 1) == quote) {
            content += quote;
            ++i;
        } else {
            return i + 1;
        }
    }
    return -1;
}

namespace {

// The text between quotes, every inner quote doubled.
void appendQuoted(QString& out, QStringView text)
{
    out += u'\'';
    qsizetype from = 0;
    // Each pass copies up to and including the next quote, then writes one more quote to double
    // it.
    for (qsizetype quote = text.indexOf(u'\''); quote >= 0; quote = text.indexOf(u'\'', from)) {
        out += text.mid(from, quote - from + 1);
        out += u'\'';
        from = quote + 1;
    }
    out += text.mid(from);
    out += u'\'';
}

void appendBlob(QByteArray& out, const QByteArray& bytes)
{
    // An empty BLOB is one empty piece, not NULL.
    qsizetype at = 0;
    do {
        if (at)
            out += " || ";
        out += "x'";
        // Each piece holds at most kBlobLiteralPiece bytes as upper-case hex; a BLOB one byte
        // longer than a piece becomes two literals joined by "||".
        out += bytes.mid(at, kBlobLiteralPiece).toHex().toUpper();
        out += '\'';
        at += kBlobLiteralPiece;
    } while (at < bytes.size());
}

}  // namespace

void appendSqlLiteral(QString& out, ColumnKind kind, const QVariant& value)
{
    // NULL is written for a null value whatever the kind.
    if (value.isNull()) {
        out += QLatin1String("NULL");
        return;
    }
    switch (kind) {
    case ColumnKind::Text:
        appendQuoted(out, value.toString());
        return;
    case ColumnKind::Float:
        // Seventeen significant digits let the engine read back the same double.
        out += QString::number(value.toDouble(), 'g', 17);
        return;
    case ColumnKind::Date:
    case ColumnKind::Time:
    case ColumnKind::Timestamp:
        out += kind == ColumnKind::Date ? QLatin1String("DATE ")
            : kind == ColumnKind::Time  ? QLatin1String("TIME ")
                                        : QLatin1String("TIMESTAMP ");
        appendQuoted(out, value.toString());
        return;
    case ColumnKind::Exact:
    case ColumnKind::Boolean:
        out += value.toString();
        return;
    case ColumnKind::Blob: {
        QByteArray pieces;
        appendBlob(pieces, value.toByteArray());
        out += QLatin1String(pieces);
        return;
    }
    // An array has no literal form here and ends in NULL after the switch.
    case ColumnKind::Array:
        break;
    }
    out += QLatin1String("NULL");
}

namespace {

char* putBytes(char* p, const char* bytes, qsizetype length)
{
    std::memcpy(p, bytes, std::size_t(length));
    return p + length;
}

// N - 1 leaves out the terminating NUL of the string literal.
template <std::size_t N> char* putText(char* p, const char (&text)[N]) { return putBytes(p, text, N - 1); }

char* putQuoted(char* p, const char* text, qsizetype length)
{
    *p++ = '\'';
    // Each memchr finds the next quote in the remaining bytes; the text through it is copied and
    // the quote written again: it's becomes 'it''s'.
    for (const char* quote;
         (quote = static_cast<const char*>(std::memchr(text, '\'', std::size_t(length))));) {
        const qsizetype upTo = quote - text + 1;
        p = putBytes(p, text, upTo);
        *p++ = '\'';
        text += upTo;
        length -= upTo;
    }
    p = putBytes(p, text, length);
    *p++ = '\'';
    return p;
}

// The engine's print of a scaled integer: the digits, a point before the last -scale of them
// and at least one digit before it ("-0.05").
char* putExact(char* p, qint64 value, int scale)
{
    char digits[24];
    const bool negative = value < 0;
    // Negating in unsigned arithmetic gives a magnitude even for the lowest qint64, which has no
    // positive qint64.
    quint64 magnitude = negative ? 0ull - quint64(value) : quint64(value);
    int n = 0;
    // Digits are stored lowest first; the loop goes on until there is one more digit than -scale.
    // For -5 at scale -2: digits 5, 0, 0, printed "-0.05".
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude || n <= -scale);
    if (negative)
        *p++ = '-';
    for (int i = n - 1; i >= 0; --i) {
        *p++ = digits[i];
        if (scale < 0 && i == -scale)
            *p++ = '.';
    }
    return p;
}

char* putDigits(char* p, unsigned value, int width)
{
    // Writes right to left, zero-padded to the fixed width: 7 at width 2 gives "07".
    for (int i = width - 1; i >= 0; --i, value /= 10)
        p[i] = char('0' + value % 10);
    return p + width;
}

// An engine date (days since 1858-11-17) as YYYY-MM-DD, on the proleptic Gregorian calendar.
char* putDate(char* p, ISC_DATE date)
{
    // Days since 0000-03-01, counted in 400-year eras.
    const qint64 z = qint64(date) + 678881;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const auto dayOfEra = unsigned(z - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const qint64 year = qint64(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    p = putDigits(p, unsigned(year), 4);
    *p++ = '-';
    p = putDigits(p, month, 2);
    *p++ = '-';
    return putDigits(p, day, 2);
}

// An engine time (ten-thousandths of a second) as HH:MM:SS.ffff.
char* putTime(char* p, ISC_TIME time)
{
    // 36000000 ten-thousandths make an hour and 600000 a minute: 452967890 gives 12, 754 % 60 =
    // 34, 45296 % 60 = 56 and 7890, "12:34:56.7890".
    p = putDigits(p, time / 36000000, 2);
    *p++ = ':';
    p = putDigits(p, time / 600000 % 60, 2);
    *p++ = ':';
    p = putDigits(p, time / 10000 % 60, 2);
    *p++ = '.';
    return putDigits(p, time % 10000, 4);
}

char* putFloat(char* p, double value)
{
    // The number's text is plain ASCII, possibly with an exponent, so the Latin-1 conversion keeps
    // every byte.
    const QByteArray text = QString::number(value, 'g', 17).toLatin1();
    return putBytes(p, text.constData(), text.size());
}

}  // namespace

QString engineExactText(qint64 value, int scale)
{
    char text[48];
    return QString::fromLatin1(text, putExact(text, value, scale) - text);
}

QString engineDateText(qint32 date)
{
    char text[16];
    return QString::fromLatin1(text, putDate(text, date) - text);
}

QString engineTimeText(quint32 time)
{
    char text[16];
    return QString::fromLatin1(text, putTime(text, time) - text);
}

qsizetype sqlLiteralBound(const ib_detail::SlotLayout& slot)
{
    switch (slot.type) {
    case SQL_TEXT:
    case SQL_VARYING:
        // CHAR and VARCHAR need two quotes plus room for every byte to be a doubled quote: CHAR(3)
        // takes at most 8.
        return 2 + 2 * qsizetype(slot.length);  // every byte a doubled quote
    case SQL_BLOB:
        // BLOB contents have no bound known in advance; the raw-row appendSqlLiteral sends a
        // non-null BLOB through appendBlob instead.
        return -1;
    default:
        // The longest of these, a TIMESTAMP literal, has 36 characters.
        return 40;  // "TIMESTAMP 'YYYY-MM-DD HH:MM:SS.ffff'", a float's 17 digits with sign and exponent
    }
}

char* putSqlLiteral(char* out, const TIBRawRow& row, int index)
{
    if (row.isNull(index))
        return putText(out, "NULL");
    const ib_detail::SlotLayout& slot = row.slot(index);
    const unsigned char* p = row.at(index);
    switch (slot.type) {
    case SQL_TEXT:
        // A CHAR value is copied at its full declared length, padding included.
        return putQuoted(out, reinterpret_cast<const char*>(p), slot.length);
    case SQL_VARYING:
        // A VARCHAR value is a two-byte length followed by that many bytes.
        return putQuoted(out, reinterpret_cast<const char*>(p + 2), *reinterpret_cast<const quint16*>(p));
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        return putExact(out, row.integer(index), slot.scale);
    case SQL_FLOAT:
        return putFloat(out, double(*reinterpret_cast<const float*>(p)));
    case SQL_DOUBLE:
        return putFloat(out, *reinterpret_cast<const double*>(p));
    case SQL_TYPE_DATE:
        out = putDate(putText(out, "DATE '"), *reinterpret_cast<const ISC_DATE*>(p));
        *out++ = '\'';
        return out;
    case SQL_TYPE_TIME:
        out = putTime(putText(out, "TIME '"), *reinterpret_cast<const ISC_TIME*>(p));
        *out++ = '\'';
        return out;
    case SQL_TIMESTAMP: {
        const auto* stamp = reinterpret_cast<const ISC_TIMESTAMP*>(p);
        out = putDate(putText(out, "TIMESTAMP '"), stamp->timestamp_date);
        *out++ = ' ';
        out = putTime(out, stamp->timestamp_time);
        *out++ = '\'';
        return out;
    }
    case SQL_BOOLEAN:
        // Any nonzero byte reads as TRUE.
        return *p ? putText(out, "TRUE") : putText(out, "FALSE");
    case SQL_ARRAY:
        return putText(out, "NULL");  // the elements follow on a line of their own
    default:
        // Any other engine type ends the literal with an error naming its type number.
        throw Exception(
            QStringLiteral("Uma coluna tem um tipo de dado que este programa não lê (%1)").arg(slot.type));
    }
}

void appendSqlLiteral(QByteArray& out, const TIBRawRow& row, int index)
{
    if (!row.isNull(index) && row.slot(index).type == SQL_BLOB)
        return appendBlob(out, row.blob(index));
    const qsizetype start = out.size();
    // At least four bytes are reserved so that "NULL" always fits: a NULL BLOB's bound of -1
    // becomes 4.
    out.resize(start + std::max<qsizetype>(sqlLiteralBound(row.slot(index)), 4));
    // The buffer is cut back to the end putSqlLiteral returned, dropping the unused reserve.
    out.truncate(putSqlLiteral(out.data() + start, row, index) - out.constData());
}

QString sqlLiteral(ColumnKind kind, const QVariant& value)
{
    QString literal;
    appendSqlLiteral(literal, kind, value);
    return literal;
}

QString sqlIdentifier(const QString& name)
{
    // A name stays bare only when made of upper-case ASCII letters, digits, "_" and "$" after a
    // first letter; any other is quoted with inner quotes doubled: Nome gives "Nome", A"B gives
    // "A""B".
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    if (plain.match(name).hasMatch())
        return name;
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void unstorableText(const QString& text, qsizetype bad)
{
    // A high surrogate takes its partner along, so the message shows the whole character and its
    // code point.
    const qsizetype length = text.at(bad).isHighSurrogate() && bad + 1 < text.size() ? 2 : 1;
    const QString one = text.mid(bad, length);
    // Always throws; the code point is printed in upper-case hex with at least four digits, as in
    // U+20AC.
    throw UnstorableTextError(
        QStringLiteral(
            "O texto \"%1\" contém o caractere \"%2\" (U+%3), que o conjunto de caracteres do banco de "
            "dados (Windows-1252) não comporta")
            .arg(text, one,
                QStringLiteral("%1").arg(one.toUcs4().value(0), 4, 16, QLatin1Char('0')).toUpper()));
}

QByteArray encodeWin1252(const QString& text)
{
    QByteArray bytes;
    // encode gives the index of the first character Windows-1252 lacks, or a negative value when
    // all were encoded; unstorableText throws, so bytes return only for a text that fits whole.
    const qsizetype bad = SingleByteCodePage::windows1252().encode(text, bytes);
    if (bad >= 0)
        unstorableText(text, bad);
    return bytes;
}

QString decodeWin1252(const QByteArray& bytes) { return SingleByteCodePage::windows1252().decode(bytes); }
