/*
 * Turns a product's stock figures into one INSERT of MVGERAL. sqlNumeral renders each double as a
 * numeral that does not depend on the locale. gravaEstoqueProduto puts those numerals and the
 * quoted texts into the statement text and runs it on a new query bound to the caller's
 * connection.
 */
#include "toolkit/StockPosting.h"

#include "platform/Clock.h"
#include "toolkit/TextCleanup.h"

#include <cmath>

namespace conversao {

QString sqlNumeral(double value)
{
    // NaN and the infinities would print as words such as "nan" or "inf", which a statement cannot
    // take as a number.
    if (!std::isfinite(value))
        throw Exception(QStringLiteral("O valor %1 não é um número que o banco de dados aceite.").arg(value));
    // QString::number writes with the C locale: a point, no grouping, whatever the settings.
    const QString general = QString::number(value, 'g', 15);
    const qsizetype e = general.indexOf(QLatin1Char('e'));
    if (e < 0)
        return general;
    // Qt writes the exponent with a sign and a zero-padded exponent. Reading it back through toInt
    // drops the plus and the padding, so "1e+20" becomes "1E20" and "1e-07" becomes "1E-7".
    return general.left(e) + QLatin1Char('E') + QString::number(general.mid(e + 1).toInt());
}

void gravaEstoqueProduto(TIBDatabase* Banco, QString CodEmpresa, const QString& CodProduto, double Estoque,
    double PrecoCusto, double PrecoMedio)
{
    TIBQuery qryGravaDados;
    if (trimBlanks(CodEmpresa).isEmpty())
        CodEmpresa = QStringLiteral("00");
    const QString TipoAgente = QStringLiteral("F");
    const QString CodigoAgente = QStringLiteral("000000");
    // Slashes whatever the regional date separator: the document number is the date's digits
    // and the movement date reaches the server day first, as DD.MM.YYYY.
    const QString hoje = today().toString(QStringLiteral("dd/MM/yyyy"));
    // The date is formatted once, so DOCUMENTO and DT_MOVIMENTO always carry the same day.
    // DD/MM/YYYY loses its slashes here to give DDMMYYYY.
    const QString Documento = removeCaracter(hoje);
    const QString CodGrade = QStringLiteral("0000");
    const QString DT_Movimento = QString(hoje).replace(QLatin1Char('/'), QLatin1Char('.'));
    const QString TipoMov = QStringLiteral("04");
    qryGravaDados.SetDatabase(Banco);

    const QStringList values = {
        quotedSqlString(CodEmpresa),
        quotedSqlString(TipoAgente),
        quotedSqlString(CodigoAgente),
        quotedSqlString(Documento),
        quotedSqlString(CodProduto),
        quotedSqlString(CodGrade),
        quotedSqlString(DT_Movimento),
        quotedSqlString(TipoMov),
        sqlNumeral(Estoque),
        sqlNumeral(PrecoCusto),
        sqlNumeral(PrecoMedio),
    };
    // The values are part of the statement text, not bound parameters, so each statement text is
    // new for each product.
    qryGravaDados.SQL
        = {QStringLiteral("INSERT INTO MVGERAL (CODEMPRESA, TIPOAGENTE, CODIGOAGENTE, DOCUMENTO, CODPROD, "
                          "CODGRADE, DT_MOVIMENTO, TIPOMOV, QUANTIDADE, PRECOCUSTO, PRECOMEDIO)"),
            QStringLiteral("VALUES (") + values.join(QStringLiteral(", ")) + QLatin1Char(')')};
    qryGravaDados.ExecSQL();
}

}  // namespace conversao
