#pragma once

// Edit distance and similarity of two texts, compared as UTF-16 code units.

#include <QString>

namespace conversao {

// Single-character insertions, deletions and replacements that turn one text into the other,
// where two neighbouring characters in swapped order cost nothing beyond the cell diagonal
// to them ("ab"/"ba" and "aba"/"bab" are both 1 apart). Symmetric. The common start and end
// are set aside first: equal texts, or texts that differ at one place only, allocate
// nothing; otherwise one row the size of the shorter middle part.
qint32 calculaDiferencaStrings(const QString& Str1, const QString& Str2);

// 1 - distance / longer length, from 0.0 to 1.0; 1.0 for two empty texts. With ignoreCase
// the ASCII letters are compared lower-cased; other letters keep their case.
double retornaSimilaridadeStrings(const QString& Str1, const QString& Str2, bool ignoreCase);

}  // namespace conversao
