#pragma once

// Array columns in the restore file. SQL has no literal for an array, so the row's INSERT carries
// NULL for it and the value follows on a line of its own, a comment to isql, before the
// statement's checksum, opened by kArrayMark:
//   -- array GRAUS [1:4] (1, 2, 3, 4)
//   -- array EIXOS [0:1, 1:3] ((1.50, 2.00, 3.00), (4.00, 5.00, 6.00))
//   -- array NOMES NULL
// one line for every array column of every row, in column order. Elements are written as the
// INSERT writes values of their type; a text holding a line break or another control character
// is written as x'HEX' (its Windows-1252 bytes), since a comment ends at the line's end.

#include "correction/PrescriptionTable.h"
#include "correction/RestoreScript.h"

#include <QString>
#include <QVariant>

bool hasArrayColumns(const QList<TableColumn>& columns);

// The lines of row's array columns, each begun with a line break, and a last line break; nothing
// when the columns hold no array.
void appendArrayLines(QString& out, const QList<TableColumn>& columns, const QVariantList& row);
