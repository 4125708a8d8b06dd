#include "platform/db/SqlText.h"

#include "platform/Error.h"
#include "platform/SingleByteCodePage.h"

#include <QRegularExpression>

namespace {

bool isNameStart(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool isNameChar(QChar c) { return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'$'; }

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
    if ((c == u'q' || c == u'Q') && next(from + 1) == u'\'' && from + 2 < n
        && (from == 0 || !isNameChar(sql.at(from - 1)))) {
        const QChar close = closingQuoteDelimiter(sql.at(from + 2));
        for (qsizetype i = from + 3; i + 1 < n; ++i)
            if (sql.at(i) == close && sql.at(i + 1) == u'\'')
                return i + 2;
        return n;
    }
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
        const qsizetype skipped = skipUntranslated(sql, i);
        if (skipped != i) {
            out.text += QStringView(sql).mid(i, skipped - i);
            i = skipped;
            continue;
        }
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
    const qsizetype open = match.capturedEnd() - 1;
    int depth = 0;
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
    if (from == to)
        return {sql, {}};
    TranslatedStatement header = translateNamedParameters(sql.mid(from, to - from));
    return {sql.left(from) + header.text + sql.mid(to), header.slotNames};
}

QString quotedSqlString(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

namespace {

// The text between quotes, every inner quote doubled.
void appendQuoted(QString& out, QStringView text)
{
    out += u'\'';
    qsizetype from = 0;
    for (qsizetype quote = text.indexOf(u'\''); quote >= 0; quote = text.indexOf(u'\'', from)) {
        out += text.mid(from, quote - from + 1);
        out += u'\'';
        from = quote + 1;
    }
    out += text.mid(from);
    out += u'\'';
}

}  // namespace

void appendSqlLiteral(QString& out, ColumnKind kind, const QVariant& value)
{
    if (value.isNull()) {
        out += QLatin1String("NULL");
        return;
    }
    switch (kind) {
    case ColumnKind::Text:
        appendQuoted(out, value.toString());
        return;
    case ColumnKind::Float:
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
        const QByteArray bytes = value.toByteArray();
        // An empty BLOB is one empty piece, not NULL.
        qsizetype at = 0;
        do {
            if (at)
                out += QLatin1String(" || ");
            out += QLatin1String("x'");
            out += QLatin1String(bytes.mid(at, kBlobLiteralPiece).toHex().toUpper());
            out += u'\'';
            at += kBlobLiteralPiece;
        } while (at < bytes.size());
        return;
    }
    case ColumnKind::Array:
        break;
    }
    out += QLatin1String("NULL");
}

QString sqlLiteral(ColumnKind kind, const QVariant& value)
{
    QString literal;
    appendSqlLiteral(literal, kind, value);
    return literal;
}

QString sqlIdentifier(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    if (plain.match(name).hasMatch())
        return name;
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void unstorableText(const QString& text, qsizetype bad)
{
    const qsizetype length = text.at(bad).isHighSurrogate() && bad + 1 < text.size() ? 2 : 1;
    const QString one = text.mid(bad, length);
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
    const qsizetype bad = SingleByteCodePage::windows1252().encode(text, bytes);
    if (bad >= 0)
        unstorableText(text, bad);
    return bytes;
}

QString decodeWin1252(const QByteArray& bytes) { return SingleByteCodePage::windows1252().decode(bytes); }
