/*
 * Writes the array columns of a deleted row as comment lines of the restore file. appendArrayLines
 * picks the array columns in column order. appendArrayLine writes the mark, the column's
 * identifier, and then either NULL or the bounds followed by the nested element groups.
 * appendDimension builds those groups recursively from the flat element list, and appendElement
 * writes each element as an SQL literal, or as x'HEX' for text holding a control character.
 */
#include "correction/RestoreArrays.h"

#include "platform/db/ArrayValue.h"

#include <algorithm>

namespace {

bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; });
}

void appendElement(QString& out, ColumnKind kind, const QVariant& element)
{
    // Any code point below 0x20, tab included, takes the hex form, so no element can end the
    // comment line early.
    if (kind == ColumnKind::Text && hasControlCharacter(element.toString())) {
        out += QLatin1String("x'");
        out += QLatin1String(encodeWin1252(element.toString()).toHex().toUpper());
        out += u'\'';
        return;
    }
    appendSqlLiteral(out, kind, element);
}

// The elements of one dimension in parentheses, each an element or the next dimension's group.
void appendDimension(
    QString& out, const ArrayValue& value, ColumnKind kind, qsizetype dimension, qsizetype& next)
{
    const auto [lower, upper] = value.bounds.at(dimension);
    const bool last = dimension + 1 == value.bounds.size();
    out += u'(';
    // Elements are taken from the flat list in row-major order through the shared next. Bounds
    // [0:1, 1:3] give two groups of three: ((e0, e1, e2), (e3, e4, e5)). A list shorter than the
    // bounds yields default QVariants for the missing places.
    for (int subscript = lower; subscript <= upper; ++subscript) {
        if (subscript != lower)
            out += QLatin1String(", ");
        if (last)
            appendElement(out, kind, value.elements.value(next++));
        else
            appendDimension(out, value, kind, dimension + 1, next);
    }
    out += u')';
}

void appendArrayLine(QString& out, const TableColumn& column, const QVariant& value)
{
    out += u'\n';
    out += QLatin1String(kArrayMark);
    out += sqlIdentifier(column.name);
    if (value.isNull()) {
        out += QLatin1String(" NULL");
        return;
    }
    const ArrayValue array = value.value<ArrayValue>();
    out += QLatin1String(" [");
    for (qsizetype d = 0; d < array.bounds.size(); ++d) {
        if (d)
            out += QLatin1String(", ");
        out += QString::number(array.bounds.at(d).first) + u':' + QString::number(array.bounds.at(d).second);
    }
    out += QLatin1String("] ");
    qsizetype next = 0;
    appendDimension(out, array, column.elementKind, 0, next);
}

}  // namespace

bool hasArrayColumns(const QList<TableColumn>& columns)
{
    return std::any_of(
        columns.begin(), columns.end(), [](const TableColumn& c) { return c.kind == ColumnKind::Array; });
}

void appendArrayLines(QString& out, const QList<TableColumn>& columns, const QVariantList& row)
{
    bool any = false;
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns.at(i).kind == ColumnKind::Array) {
            appendArrayLine(out, columns.at(i), row.value(i));
            any = true;
        }
    if (any)
        out += u'\n';
}
