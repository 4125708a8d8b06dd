#pragma once

// The conversion toolkit: text clean-up, dates, similarity, transaction helpers, trigger
// switches and table clearing for converting legacy data into the destination database.
// One object works on one destination connection, which it does not own.

#include "platform/db/IBDatabase.h"

#include <QString>
#include <memory>

class TConversao {
public:
    // Works on cBanco, which must outlive the object; neither connects nor starts a transaction.
    // Errors while creating the query objects reach the caller.
    explicit TConversao(TIBDatabase* cBanco);
    virtual ~TConversao();
    TConversao(const TConversao&) = delete;
    TConversao& operator=(const TConversao&) = delete;

    qint32 QuantRegistro() const { return FQuantRegistro; }
    void setQuantRegistro(qint32 Value) { SetQuantRegistro(Value); }
    qint32 NumRegistroAtual() const { return FNumRegistroAtual; }
    void setNumRegistroAtual(qint32 Value) { SetNumRegistroAtual(Value); }

    // Text clean-up. Each takes its text by value and never fails.
    QString TiraMascara(QString Valor) const;
    // Valor padded on the left with "0" to Qtd characters; never cuts, never trims.
    static QString StrZero(const QString& Valor, qint32 Qtd);

    // Dates. FValidaData rewrites Data in place and returns its final value.
    QString FValidaData(QString& Data) const;

    QString FRetiraAcento(QString Valor) const;
    QString FRetiraTraco(QString Valor) const;
    QString FRetornaFJ(QString sCNPJ_CPF) const;
    QString FRemoveCaracter(QString Valor) const;
    QString FValidaTelefone(QString Tel) const;
    QString FBarraPonto(QString Valor) const;
    QString FVirgulaPonto(QString Valor) const;
    QString FPontoVirgula(QString Valor) const;
    QString FSoNumero(QString MNumero) const;
    QString RemoveDuploEspaco(QString S) const;
    QString TrataOrdemData(QString Data) const;

    // Similarity of two texts, compared as UTF-16 code units.
    qint32 CalculaDiferencaStrings(const QString& Str1, const QString& Str2) const;
    double RetornaSimilaridadeStrings(const QString& Str1, const QString& Str2, bool IgnoreCase) const;

    // Deletes every row of the named table and commits through the statement "COMMIT".
    // Failures show an error box, set ErroGravacao and are not raised.
    void PLimpaTabela(QString NomeTabela);

    // Start if inactive / commit if active / roll back if active. Errors reach the caller.
    void PIniciaTransacao(TIBTransaction* Transacao);
    void PConfirmaTransacao(TIBTransaction* Transacao);
    void PCancelaTransacao(TIBTransaction* Transacao);

    // Switch the nine toolkit triggers off / on in one transaction of Transacao. Failures show
    // a warning box and roll back; nothing is raised.
    void DesativaTriggers(TIBDatabase* DbDestino, TIBTransaction* Transacao);
    void AtivaTriggers(TIBDatabase* DbDestino, TIBTransaction* Transacao);

    // Reference codes by description: the code of the matching row, or of a new row with the
    // next code. FGrupo, FPais, FClasCli, FLocalProd, FLocProd and FSegmento upper-case their
    // key (a to z), leave new rows uncommitted and raise their errors; FFabricante and
    // FFamilia keep the key's case, commit a new row at once with everything pending in the
    // transaction, and show their errors in a warning box. All run on QAuxiliar.
    QString FGrupo(QString Grupo);
    QString FPais(QString Pais);
    QString FClasCli(QString ClasCli);
    QString FLocalProd(QString LocalProd);
    QString FLocProd(QString LocProd);
    QString FSegmento(QString Segmento);
    QString FFabricante(QString Fabricante);
    QString FFamilia(QString Familia);

    // Composite and fixed-code lookups on QAuxiliar (FRetornaMaquina on a query of its own);
    // the contracts are told in toolkit/CompositeLookups.h.
    QString FCidade(QString Cidade, QString Estado, QString CodMunicipio);
    QString FAplicacao(QString Aplicacao, QString CodProd);
    QString FClassificacaoFiscal(QString NCM, QString NBM);
    // FClassificacaoFiscal with ClasFis as both NCM and NBM.
    QString FRetornaCodClasFis(QString ClasFis);
    QString FGrupoComCodigoPredefinido(QString CodGrupo, QString Descricao);
    QString FSubGrupoComCodigoPredefinido(QString CodGrupo, QString CodSubgrupo, QString Descricao);
    QString FUnidade(QString VFUNID);
    QString FRetornaMaquina(QString pNumSerie);

    // One MVGERAL row on Banco, dated today, left in Banco's transaction; errors reach the
    // caller. Uses nothing of the object's own state.
    void PGravaEstoqueProduto(TIBDatabase* Banco, QString CodEmpresa, QString CodProduto, double Estoque,
        double PrecoCusto, double PrecoMedio) const;

    // Clears the production-index mark (byte 28 == 1) of a dBase table file. The open error,
    // naming the path, reaches the caller.
    void PRemoveByteCDX(const QString& NomeArquivo) const;

protected:
    std::unique_ptr<TIBQuery> QDestino;
    std::unique_ptr<TIBQuery> QAuxiliar;
    TIBDatabase* cnBanco;
    bool ErroGravacao = false;
    bool Acao = false;

private:
    void SetQuantRegistro(const qint32 Value) { FQuantRegistro = Value; }
    void SetNumRegistroAtual(const qint32 Value) { FNumRegistroAtual = Value; }
    void switchTriggers(TIBDatabase* DbDestino, TIBTransaction* Transacao, bool active);

    qint32 FQuantRegistro = 0;
    qint32 FNumRegistroAtual = 0;
};
