#pragma once

// Posting a product's stock as one movement row of MVGERAL.

#include "platform/db/IBDatabase.h"

#include <QString>

namespace conversao {

// A number as a numeral of the statement text: at most 15 significant digits, a point before
// the fraction (only when there is one) whatever the regional settings, no grouping, no
// trailing zeros, and exponent form ("1E20", "1E-7") where the plain form would not fit.
// Throws for NaN and the infinities, which have no numeral.
QString sqlNumeral(double value);

// Writes one MVGERAL row on Banco, in its default transaction, dated today (the toolkit's
// clock): agent F/000000, grade 0000, movement type 04, DOCUMENTO DDMMYYYY, DT_MOVIMENTO
// DD.MM.YYYY. CodEmpresa "00" when blank, else as passed, like CodProduto. Commits nothing;
// every error reaches the caller.
void gravaEstoqueProduto(TIBDatabase* Banco, QString CodEmpresa, const QString& CodProduto, double Estoque,
    double PrecoCusto, double PrecoMedio);

}  // namespace conversao
