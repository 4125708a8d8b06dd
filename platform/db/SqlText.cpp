// Statement text helpers: named parameters, PSQL detection, literals and the Windows-1252 codec.

#include "platform/db/IBDatabase.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

namespace {

// ASCII only: a name starts with a letter or underscore, and later characters may also be digits
// or '$'.
bool isNameStart(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool isNameChar(QChar c) { return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'$'; }

// Bracket delimiters of a q-literal close with their mirror; any other delimiter closes with
// itself, e.g. q'!it's!' ends at "!'".
QChar closingQuoteDelimiter(QChar open)
{
    switch (open.unicode()) {
    case u'(': return u')';
    case u'{': return u'}';
    case u'[': return u']';
    case u'<': return u'>';
    default: return open;
    }
}

// Index just past a construct the translator must copy unchanged, or `from` when none starts here.
qsizetype skipUntranslated(const QString& sql, qsizetype from)
{
    const qsizetype n = sql.size();
    const QChar c = sql.at(from);
    auto next = [&](qsizetype i) { return i < n ? sql.at(i) : QChar(); };
    // A q-literal needs q, a quote, a delimiter and no name character just before the q, so in
    // "seq'x'" the q is part of an identifier and the plain quote rule applies instead.
    if ((c == u'q' || c == u'Q') && next(from + 1) == u'\'' && from + 2 < n
        && (from == 0 || !isNameChar(sql.at(from - 1)))) {
        const QChar close = closingQuoteDelimiter(sql.at(from + 2));
        // The search for the closing delimiter followed by a quote starts after the opening
        // delimiter; an unterminated literal takes the rest of the text.
        for (qsizetype i = from + 3; i + 1 < n; ++i)
            if (sql.at(i) == close && sql.at(i + 1) == u'\'')
                return i + 2;
        return n;
    }
    // Strings and quoted identifiers end at the first quote of the same kind that is not doubled,
    // e.g. 'it''s :x' is copied whole with ":x" left alone.
    if (c == u'\'' || c == u'"') {
        for (qsizetype i = from + 1; i < n; ++i) {
            if (sql.at(i) == c) {
                if (next(i + 1) == c) {   // doubled quote inside
                    ++i;
                    continue;
                }
                return i + 1;
            }
        }
        return n;
    }
    // A line comment runs through its newline, which is copied with it; without a newline it runs
    // to the end.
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

TranslatedStatement translateNamedParameters(const QString& sql)
{
    TranslatedStatement out;
    out.text.reserve(sql.size());
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        // Literals and comments are copied whole before any ':' is examined, so markers inside
        // them survive.
        const qsizetype skipped = skipUntranslated(sql, i);
        if (skipped != i) {
            out.text += QStringView(sql).mid(i, skipped - i);
            i = skipped;
            continue;
        }
        // A colon counts only when a name start follows, so "::" and ": x" stay as written.
        // Example: "ID = :id OR ID = :Id" becomes "ID = ? OR ID = ?" with slots ID and ID; a
        // repeated name takes one slot per occurrence.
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

bool isPsqlStatement(const QString& sql)
{
    // The keyword must open the text, after optional whitespace only; \b keeps longer words such
    // as PROCEDURES from matching.
    static const QRegularExpression psql(
        QStringLiteral("^\\s*(EXECUTE\\s+BLOCK|(CREATE(\\s+OR\\s+ALTER)?|ALTER|RECREATE)\\s+"
                       "(PROCEDURE|TRIGGER|FUNCTION|PACKAGE))\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return psql.match(sql).hasMatch();
}

QString quotedSqlString(const QString& text)
{
    QString quoted = text;
    // Only single quotes are doubled: O'Neil becomes 'O''Neil'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

namespace {

// Windows-1252 both ways as tables built once from Qt's converter: a converter per call
// costs more than the rest of a delete.
struct Win1252Tables {
    std::array<char16_t, 256> toUnicode{};
    // Indexed by every UTF-16 code unit, so encoding is one lookup per character.
    std::array<qint16, 65536> fromUnicode{};   // -1: not in Windows-1252

    Win1252Tables()
    {
        // Everything starts as -1, so only characters found in the loop below become encodable.
        fromUnicode.fill(-1);
        QStringDecoder decoder("windows-1252", QStringConverter::Flag::Stateless);
        QStringEncoder encoder("windows-1252", QStringConverter::Flag::Stateless);
        for (int byte = 0; byte < 256; ++byte) {
            const QByteArray one(1, char(byte));
            // When the converter is unavailable, or a byte does not decode to exactly one
            // character, the byte maps to the code point of equal value.
            QString decoded = decoder.isValid() ? decoder.decode(one) : QString();
            if (decoded.size() != 1)
                decoded = QString(QChar(byte));   // bytes the code page leaves undefined
            toUnicode[byte] = decoded.at(0).unicode();
            // Only characters that also encode back to this byte count as representable.
            if (!encoder.isValid() || encoder.encode(decoded) == one)
                fromUnicode[toUnicode[byte]] = qint16(byte);
        }
    }
};

const Win1252Tables& win1252()
{
    static const Win1252Tables tables;
    return tables;
}

}  // namespace

QByteArray encodeWin1252(const QString& text)
{
    const Win1252Tables& tables = win1252();
    // One byte per UTF-16 unit; the throw below happens before the array is returned, so any
    // unfilled tail is never seen.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // ASCII maps to itself without the table; a surrogate never appears in the table, so
        // characters outside the BMP always reach the error.
        const qint16 byte = c < 0x80 ? qint16(c) : tables.fromUnicode[c];
        if (byte < 0) {
            // A surrogate pair is taken together so toUcs4 yields the whole code point, printed in
            // upper-case hex with at least four digits.
            const qsizetype len = QChar::isHighSurrogate(c) && i + 1 < text.size() ? 2 : 1;
            const QString one = text.mid(i, len);
            throw DatabaseError(
                QStringLiteral("The text \"%1\" holds the character \"%2\" (U+%3), which the database's "
                               "character set (Windows-1252) cannot store")
                    .arg(text, one, QStringLiteral("%1").arg(one.toUcs4().value(0), 4, 16, QLatin1Char('0')).toUpper()));
        }
        bytes[i] = char(byte);
    }
    return bytes;
}

QString decodeWin1252(const QByteArray& bytes)
{
    const Win1252Tables& tables = win1252();
    // Each byte maps to exactly one UTF-16 unit, so the text is sized once and filled in place
    // through its data pointer.
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = tables.toUnicode[static_cast<unsigned char>(bytes[i])];
    return text;
}
