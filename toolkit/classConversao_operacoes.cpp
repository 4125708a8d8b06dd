// The toolkit's value operations: each forwards to the pure function of its concern.

#include "toolkit/DateNormalisation.h"
#include "toolkit/DbfHeaderFix.h"
#include "toolkit/Similarity.h"
#include "toolkit/TextCleanup.h"
#include "toolkit/classConversao.h"

// The argument is taken by value and handed on with std::move. The result is the free function's
// result, unchanged, and the member adds no checks of its own.
QString TConversao::TiraMascara(QString Valor) const { return conversao::tiraMascara(std::move(Valor)); }
// Unlike its neighbours, this member takes the date by non-const reference and passes it on
// without a move.
QString TConversao::FValidaData(QString& Data) const { return conversao::validaData(Data); }
QString TConversao::FRetiraAcento(QString Valor) const { return conversao::retiraAcento(std::move(Valor)); }
QString TConversao::FRetiraTraco(QString Valor) const { return conversao::retiraTraco(std::move(Valor)); }
QString TConversao::FRetornaFJ(QString sCNPJ_CPF) const { return conversao::retornaFJ(std::move(sCNPJ_CPF)); }
QString TConversao::FRemoveCaracter(QString Valor) const { return conversao::removeCaracter(std::move(Valor)); }
QString TConversao::FValidaTelefone(QString Tel) const { return conversao::validaTelefone(std::move(Tel)); }
QString TConversao::FBarraPonto(QString Valor) const { return conversao::barraPonto(std::move(Valor)); }
QString TConversao::FVirgulaPonto(QString Valor) const { return conversao::virgulaPonto(std::move(Valor)); }
QString TConversao::FPontoVirgula(QString Valor) const { return conversao::pontoVirgula(std::move(Valor)); }
QString TConversao::FSoNumero(QString MNumero) const { return conversao::soNumero(std::move(MNumero)); }
QString TConversao::RemoveDuploEspaco(QString S) const { return conversao::removeDuploEspaco(std::move(S)); }
QString TConversao::TrataOrdemData(QString Data) const { return conversao::trataOrdemData(std::move(Data)); }

// Both strings are passed by const reference, so nothing is moved. The result is conversao's
// difference count as it stands.
qint32 TConversao::CalculaDiferencaStrings(const QString& Str1, const QString& Str2) const
{
    return conversao::calculaDiferencaStrings(Str1, Str2);
}

// IgnoreCase passes through untouched, so the score is the free function's for either setting.
double TConversao::RetornaSimilaridadeStrings(const QString& Str1, const QString& Str2, bool IgnoreCase) const
{
    return conversao::retornaSimilaridadeStrings(Str1, Str2, IgnoreCase);
}

// The member is const and passes none of the object's state, so the work rests on the named file
// alone.
void TConversao::PRemoveByteCDX(const QString& NomeArquivo) const { conversao::removeByteCdx(NomeArquivo); }
