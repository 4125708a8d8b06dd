// The toolkit's operations: each forwards to the function of its concern.

#include "toolkit/CompositeLookups.h"
#include "toolkit/DateNormalisation.h"
#include "toolkit/DbfHeaderFix.h"
#include "toolkit/ReferenceLookups.h"
#include "toolkit/Similarity.h"
#include "toolkit/StockPosting.h"
#include "toolkit/TextCleanup.h"
#include "toolkit/classConversao.h"

// Each wrapper moves its by-value argument into the free function of the same concern. The
// object's text helpers therefore hold no state of their own and follow the contracts in
// TextCleanup.h.
QString TConversao::TiraMascara(QString Valor) const { return conversao::tiraMascara(std::move(Valor)); }
// Data is passed by reference, so validaData rewrites the caller's variable as well as returning
// the result.
QString TConversao::FValidaData(QString& Data) const { return conversao::validaData(Data); }
QString TConversao::FRetiraAcento(QString Valor) const { return conversao::retiraAcento(std::move(Valor)); }
QString TConversao::FRetiraTraco(QString Valor) const { return conversao::retiraTraco(std::move(Valor)); }
QString TConversao::FRetornaFJ(QString sCNPJ_CPF) const { return conversao::retornaFJ(std::move(sCNPJ_CPF)); }
QString TConversao::FRemoveCaracter(QString Valor) const
{
    return conversao::removeCaracter(std::move(Valor));
}
QString TConversao::FValidaTelefone(QString Tel) const { return conversao::validaTelefone(std::move(Tel)); }
QString TConversao::FBarraPonto(QString Valor) const { return conversao::barraPonto(std::move(Valor)); }
QString TConversao::FVirgulaPonto(QString Valor) const { return conversao::virgulaPonto(std::move(Valor)); }
QString TConversao::FPontoVirgula(QString Valor) const { return conversao::pontoVirgula(std::move(Valor)); }
QString TConversao::FSoNumero(QString MNumero) const { return conversao::soNumero(std::move(MNumero)); }
QString TConversao::RemoveDuploEspaco(QString S) const { return conversao::removeDuploEspaco(std::move(S)); }
// TrataOrdemData is the one date helper that works on a copy, unlike FValidaData above.
QString TConversao::TrataOrdemData(QString Data) const { return conversao::trataOrdemData(std::move(Data)); }

qint32 TConversao::CalculaDiferencaStrings(const QString& Str1, const QString& Str2) const
{
    return conversao::calculaDiferencaStrings(Str1, Str2);
}

double TConversao::RetornaSimilaridadeStrings(const QString& Str1, const QString& Str2, bool IgnoreCase) const
{
    return conversao::retornaSimilaridadeStrings(Str1, Str2, IgnoreCase);
}

// PRemoveByteCDX works on a file on disk and uses neither query of the object.
void TConversao::PRemoveByteCDX(const QString& NomeArquivo) const { conversao::removeByteCdx(NomeArquivo); }

// All eight description lookups share QAuxiliar. After a call the query is left open on that
// lookup or closed after an insert, and the next call replaces that state, so a caller must read
// any result before calling another lookup.
QString TConversao::FGrupo(QString Grupo) { return conversao::grupo(*QAuxiliar, Grupo); }
QString TConversao::FPais(QString Pais) { return conversao::pais(*QAuxiliar, Pais); }
QString TConversao::FClasCli(QString ClasCli) { return conversao::clasCli(*QAuxiliar, ClasCli); }
QString TConversao::FLocalProd(QString LocalProd) { return conversao::localProd(*QAuxiliar, LocalProd); }
QString TConversao::FLocProd(QString LocProd) { return conversao::locProd(*QAuxiliar, LocProd); }
QString TConversao::FSegmento(QString Segmento) { return conversao::segmento(*QAuxiliar, Segmento); }
// A new fabricante or familia row is committed at once. That commit also commits everything else
// pending in QAuxiliar's transaction, including rows left uncommitted by FGrupo and the other
// upper-casing lookups.
QString TConversao::FFabricante(QString Fabricante) { return conversao::fabricante(*QAuxiliar, Fabricante); }
QString TConversao::FFamilia(QString Familia) { return conversao::familia(*QAuxiliar, Familia); }

QString TConversao::FCidade(QString Cidade, QString Estado, QString CodMunicipio)
{
    return conversao::cidade(*QAuxiliar, Cidade, Estado, CodMunicipio);
}
QString TConversao::FAplicacao(QString Aplicacao, QString CodProd)
{
    return conversao::aplicacao(*QAuxiliar, Aplicacao, CodProd);
}
QString TConversao::FClassificacaoFiscal(QString NCM, QString NBM)
{
    return conversao::classificacaoFiscal(*QAuxiliar, NCM, NBM);
}
// The same value serves as both the NCM and the NBM key.
QString TConversao::FRetornaCodClasFis(QString ClasFis)
{
    return conversao::classificacaoFiscal(*QAuxiliar, ClasFis, ClasFis);
}
QString TConversao::FGrupoComCodigoPredefinido(QString CodGrupo, QString Descricao)
{
    return conversao::grupoComCodigoPredefinido(*QAuxiliar, CodGrupo, Descricao);
}
QString TConversao::FSubGrupoComCodigoPredefinido(QString CodGrupo, QString CodSubgrupo, QString Descricao)
{
    return conversao::subGrupoComCodigoPredefinido(*QAuxiliar, CodGrupo, CodSubgrupo, Descricao);
}
QString TConversao::FUnidade(QString VFUNID) { return conversao::unidade(*QAuxiliar, VFUNID); }
// This lookup gets the connection rather than QAuxiliar, so it uses a query of its own and leaves
// QAuxiliar's state as it was.
QString TConversao::FRetornaMaquina(QString pNumSerie)
{
    return conversao::retornaMaquina(cnBanco, pNumSerie);
}

void TConversao::PGravaEstoqueProduto(TIBDatabase* Banco, QString CodEmpresa, QString CodProduto,
    double Estoque, double PrecoCusto, double PrecoMedio) const
{
    // CodEmpresa is moved because gravaEstoqueProduto takes it by value and may swap a blank one
    // for "00". CodProduto is only read, so it is passed by reference.
    conversao::gravaEstoqueProduto(Banco, std::move(CodEmpresa), CodProduto, Estoque, PrecoCusto, PrecoMedio);
}
