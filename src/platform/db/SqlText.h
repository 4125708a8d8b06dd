#pragma once

// Statement texts as the database layer writes and reads them: named parameters, PSQL bodies,
// string literals, and the destination's character set (Windows-1252).

#include <QByteArray>
#include <QString>
#include <QStringList>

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

// QString <-> Windows-1252. encode throws UnstorableTextError naming the first character outside it.
QByteArray encodeWin1252(const QString& text);
// Throws the UnstorableTextError for text's character at index bad.
[[noreturn]] void unstorableText(const QString& text, qsizetype bad);
QString decodeWin1252(const QByteArray& bytes);
