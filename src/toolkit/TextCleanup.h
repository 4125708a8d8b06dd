#pragma once

// Clean-up of texts arriving from legacy data: masks, punctuation, accents, separators,
// telephone numbers and the person type of a taxpayer number. Pure functions: each takes
// its text by value, returns a new one and never fails.
//
// A "blank" here is any character from U+0000 to U+0020; trimming removes blanks from both
// ends only. Upper- and lower-casing touch the ASCII letters alone.

#include <QString>

namespace conversao {

// The ASCII digits of Valor in order; but the upper-cased Valor itself when it trims to
// "ISENTO", and the empty text when "ISEN" occurs anywhere else in it.
QString tiraMascara(QString Valor);

// Valor without "-", ".", "/" and "'"; trimmed when anything was removed.
QString removeCaracter(QString Valor);

// Valor upper-cased (ASCII), with the accented letters of the table replaced by their base
// letter and colons and semicolons by "."; the length never changes.
QString retiraAcento(QString Valor);

// Valor without "-"; nothing else changes.
QString retiraTraco(QString Valor);

// The ASCII digits of MNumero in order.
QString soNumero(QString MNumero);

// S trimmed; where two spaces meet, the first stays and every blank after it up to the next
// non-blank goes. Single spaces, and tabs between them, stay.
QString removeDuploEspaco(QString S);

// Every "/" replaced by "."; trimmed when anything was replaced.
QString barraPonto(QString Valor);
// Every "," replaced by "."; the empty text gives "0.00".
QString virgulaPonto(QString Valor);
// Every "." replaced by ","; the empty text gives "0,00".
QString pontoVirgula(QString Valor);

// A telephone number in normal form: without punctuation and spaces, leading zeros dropped,
// and the area code "31" put in front of a bare eight-character number.
QString validaTelefone(QString Tel);

// "F" (natural person) for at most 11 digits, "J" (legal entity) for 12 or more; mask
// characters are not counted.
QString retornaFJ(QString sCNPJ_CPF);

// The shared text primitives of the toolkit.
bool isBlank(QChar c);
QString trimBlanks(const QString& text);
QString upperAscii(QString text);
QString lowerAscii(QString text);

}  // namespace conversao
