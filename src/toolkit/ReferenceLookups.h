#pragma once

// Find-or-create lookups of reference codes by description, and the next-code rule that
// gives a new reference row its code. Every statement runs on the query object handed in
// (the toolkit's work query), so in its connection's default transaction. Keys travel as
// statement parameters: one prepared statement per lookup, whatever the description.

#include "platform/db/IBDatabase.h"

#include <QString>

namespace conversao {

// A reference table: its code column holds decimal codes zero-filled to codeWidth.
struct ReferenceTable {
    QString name;
    QString codeColumn;
    QString descriptionColumn;
    int codeWidth;
};

// How an empty maximum shows: as the empty text, or as NULL.
enum class EmptyMaximum { EmptyText, Null };

// The next free code of the table: its greatest code plus 1, zero-filled to the width; the
// first code ("1" at full width) when the maximum is empty. Leaves the query open on the
// maximum. Throws when the maximum is not a whole number, and when the next code of a text
// code column is longer than both the width and the greatest code itself (the greatest text
// would stay the all-nines code and hand out the same code again and again); a numeric code
// column keeps counting.
QString nextCode(TIBQuery& query, const ReferenceTable& table, EmptyMaximum emptyTest);

// The key of a lookup: the first `cut` characters (the whole text when cut < 0), then the
// letters a to z upper-cased when asked; accented letters stay as they are.
QString keyText(const QString& text, int cut, bool upperCase);

// The description lookups. The first six compare and store the upper-cased key, leave a new
// row uncommitted and let every error reach the caller. Fabricante and familia keep the
// key's case, commit a new row at once (with all else pending in the transaction) and show
// their errors in a warning box instead, returning the code as it stood.
// Each leaves the query open on the lookup when it created nothing, closed after an insert.
QString grupo(TIBQuery& query, const QString& Grupo);
QString pais(TIBQuery& query, const QString& Pais);
QString clasCli(TIBQuery& query, const QString& ClasCli);
QString localProd(TIBQuery& query, const QString& LocalProd);
QString locProd(TIBQuery& query, const QString& LocProd);
QString segmento(TIBQuery& query, const QString& Segmento);
QString fabricante(TIBQuery& query, const QString& Fabricante);
QString familia(TIBQuery& query, const QString& Familia);

}  // namespace conversao
