#pragma once

// Statement texts as the database layer writes and reads them: named parameters, PSQL bodies,
// string literals, and the destination's character set (Windows-1252).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

// Turns ":NAME" markers into "?", leaving string literals (also q'{...}'), quoted identifiers
// and comments alone. Returns the engine's text and the upper-cased name of each slot in order.
struct TranslatedStatement {
    QString text;
    QStringList slotNames;
};
TranslatedStatement translateNamedParameters(const QString& sql);
// True for PSQL bodies (EXECUTE BLOCK, CREATE/ALTER/RECREATE PROCEDURE|TRIGGER|FUNCTION|PACKAGE),
// where ":name" is a local variable and must not be translated.
bool isPsqlStatement(const QString& sql);
// The engine's text of a query text: translated, unless it is a PSQL body; of an EXECUTE BLOCK
// only its parameter list is ("EXECUTE BLOCK (P INTEGER = :P) ... AS BEGIN ... :P ... END").
TranslatedStatement engineStatement(const QString& sql);

// Writes a text as an SQL string literal, every inner quote doubled.
QString quotedSqlString(const QString& text);
// Reads back the quoted text that opens at text[at] (a string literal with ', a quoted name with
// "), every doubled quote made one, into content. Returns the position after its closing quote,
// or -1 when the text ends first.
qsizetype readQuoted(QStringView text, qsizetype at, QString& content);

// How a column's values are written as literals.
enum class ColumnKind {
    Text,  // CHAR, VARCHAR: a string literal, CHAR padding as stored
    Exact,  // SMALLINT, INTEGER, BIGINT, NUMERIC, DECIMAL: the digits as the engine prints them
    Float,  // FLOAT, DOUBLE PRECISION: 17 significant digits
    Date,  // DATE 'YYYY-MM-DD'
    Time,  // TIME 'HH:MM:SS.ffff'
    Timestamp,  // TIMESTAMP 'YYYY-MM-DD HH:MM:SS.ffff'
    Boolean,  // TRUE, FALSE
    Blob,  // BLOB of any sub-type: x'HEX' pieces of kBlobLiteralPiece bytes joined by ||
    Array,  // an array column: SQL has no literal for it, so a statement carries NULL
};

// A statement's literal holds at most 32 KB; a longer BLOB is written in pieces of this size.
inline constexpr qsizetype kBlobLiteralPiece = 16 * 1024;

// A name as a script writes it: bare when it is a plain upper-case name, quoted otherwise.
QString sqlIdentifier(const QString& name);
// The literal of one value: NULL for a null QVariant; texts, and the engine's printed form of
// exact numbers, dates, times and booleans, are QStrings; floats are doubles; BLOBs are
// QByteArrays.
QString sqlLiteral(ColumnKind kind, const QVariant& value);
// The same, appended to out: a row is written value after value into one text, without a text
// of its own for each value.
void appendSqlLiteral(QString& out, ColumnKind kind, const QVariant& value);

class TIBRawRow;
namespace ib_detail {
struct SlotLayout;
}
// The literal of a row's value as the engine left it in a raw row (a connection in
// Windows-1252), appended to out as Windows-1252 bytes: the text appendSqlLiteral writes for
// the same value as the engine prints it, with no QVariant or QString between.
void appendSqlLiteral(QByteArray& out, const TIBRawRow& row, int index);
// The same written at out, for a row written into room made once: the most bytes it can take
// (-1 for a BLOB, whose length only its content tells, which putSqlLiteral does not write), and
// the writing, which returns the end.
qsizetype sqlLiteralBound(const ib_detail::SlotLayout& slot);
char* putSqlLiteral(char* out, const TIBRawRow& row, int index);
// The engine's printed forms that those literals hold: a scaled integer ("-1.50" for -150 at
// scale -2), a date (an ISC_DATE, as YYYY-MM-DD) and a time (an ISC_TIME, as HH:MM:SS.ffff).
QString engineExactText(qint64 value, int scale);
QString engineDateText(qint32 date);
QString engineTimeText(quint32 time);

// QString <-> Windows-1252. encode throws UnstorableTextError naming the first character outside it.
QByteArray encodeWin1252(const QString& text);
// Throws the UnstorableTextError for text's character at index bad.
[[noreturn]] void unstorableText(const QString& text, qsizetype bad);
QString decodeWin1252(const QByteArray& bytes);
