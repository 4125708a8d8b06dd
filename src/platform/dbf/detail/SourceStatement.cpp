/*
 * Recognises the only two query shapes the dBase source reader accepts and splits them into table
 * and key names: a whole-table select, and a left join that keeps the rows of one table with no
 * partner in the other. Both shapes are anchored, case-insensitive regular expressions built once
 * on first call. Any other text, or a join whose names do not line up, raises the
 * unsupported-format error built by the lambda below.
 */
#include "platform/dbf/detail/SourceStatement.h"

#include "platform/Error.h"
#include "platform/dbf/DbfText.h"

#include <QRegularExpression>

using namespace dbftext;

namespace dbf_detail {

SourceStatement parseSourceStatement(const QString& text)
{
    const auto unsupported = [&] {
        return SourceError(QStringLiteral("Comando não suportado pela leitura das tabelas dBase: %1")
                               .arg(printableText(text.simplified())),
            SourceErrorKind::UnsupportedFormat);
    };
    // The identifier pattern fills every %1 below, so in the join pattern each %1 is its own
    // capture group, numbered 1 to 8 from left to right: the two tables, then three table.column
    // pairs.
    static const QString name = QStringLiteral("([A-Za-z_][A-Za-z0-9_]*)");
    static const QRegularExpression plain(
        QStringLiteral("^\\s*SELECT\\s+\\*\\s+FROM\\s+%1\\s*;?\\s*$").arg(name),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression antiJoin(
        QStringLiteral(
            "^\\s*SELECT\\s+\\*\\s+FROM\\s+%1\\s+LEFT\\s+(?:OUTER\\s+)?JOIN\\s+%1\\s+ON\\s+%1\\s*\\.\\s*%1"
            "\\s*=\\s*%1\\s*\\.\\s*%1\\s+WHERE\\s+%1\\s*\\.\\s*%1\\s+IS\\s+NULL\\s*;?\\s*$")
            .arg(name),
        QRegularExpression::CaseInsensitiveOption);

    if (const auto match = plain.match(text); match.hasMatch())
        return {match.captured(1), {}, {}, {}};
    const auto match = antiJoin.match(text);
    if (!match.hasMatch())
        throw unsupported();

    const auto same
        = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
    SourceStatement statement {match.captured(1), match.captured(2), {}, {}};
    if (same(statement.left, statement.right))
        throw unsupported();
    // The ON clause may name its sides in either order. With left A and right B, "ON B.id = A.bid"
    // gives leftKey bid and rightKey id. Naming the same table on both sides fails, because its
    // key is already set when the second side is checked.
    for (const int side : {3, 5}) {
        const QString table = match.captured(side);
        const QString column = match.captured(side + 1);
        if (same(table, statement.left) && statement.leftKey.isEmpty())
            statement.leftKey = column;
        else if (same(table, statement.right) && statement.rightKey.isEmpty())
            statement.rightKey = column;
        else
            throw unsupported();
    }
    // Only the right table's join column tells orphans apart: another column may be NULL in a
    // matched row too.
    if (!same(match.captured(7), statement.right) || !same(match.captured(8), statement.rightKey))
        throw unsupported();
    return statement;
}

}  // namespace dbf_detail
