#pragma once

// Converts the legacy product table PRODUTOS into the destination database with the toolkit:
// group, manufacturer and unit codes found or created by description, the product row written
// or updated by its code, and the stock posted as a movement of MVGERAL.
//
// A conversion team copies this folder and changes lerProdutos (the source fields) and
// gravarProduto (the destination columns); the transaction frame stays as it is.

#include "platform/db/IBDatabase.h"
#include "toolkit/classConversao.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

class AvisosDoToolkit;

// One record of PRODUTOS as the legacy system keeps it.
struct ProdutoOrigem {
    QString codigo;
    QString descricao;
    QString grupo;
    QString fabricante;
    QString unidade;
    double estoque = 0;
    double precoCusto = 0;
    double precoMedio = 0;
};

// Every live record of PRODUTOS in the folder, in file order. Throws SourceError.
QList<ProdutoOrigem> lerProdutos(const QString& pasta);

struct ResumoConversao {
    int produtos = 0;
    int incluidos = 0;
    int atualizados = 0;
    qint64 gruposNovos = 0;
    qint64 fabricantesNovos = 0;
    qint64 unidadesNovas = 0;
    int movimentos = 0;
};

class ConversaoProdutos {
public:
    // banco must be open. codEmpresa blank: the toolkit posts under company "00".
    ConversaoProdutos(TIBDatabase& banco, QString codEmpresa, QTextStream& progresso);

    // Converts in one transaction of banco's default transaction and commits; on an error rolls
    // back and throws. New manufacturers are the exception: FFabricante commits each one as it
    // creates it, so they are all resolved before the products' transaction begins.
    ResumoConversao converter(const QList<ProdutoOrigem>& produtos);

    // How many of the products already have the stock movement a conversion posts (same
    // company, the toolkit's agent and movement type) in MVGERAL.
    int produtosComEstoqueLancado(const QList<ProdutoOrigem>& produtos);

private:
    // Upper-cased with Unicode rules first: FRetiraAcento maps only the upper-case accented
    // letters (and à to ä, ç), so "Armações" and "ARMAÇÕES" would otherwise differ.
    QString limpar(const QString& texto) const;
    QString codigoProduto(const ProdutoOrigem& produto) const;
    void resolverFabricantes(const QList<ProdutoOrigem>& produtos);
    // True when the product was new.
    bool gravarProduto(const ProdutoOrigem& produto, const QString& codigo);
    qint64 contar(const QString& tabela);
    void mostrarProgresso(int registro, int total);

    TIBDatabase& banco_;
    QString codEmpresa_;
    QTextStream& progresso_;
    TConversao conversao_;
    AvisosDoToolkit* avisos_ = nullptr;  // during converter
    QStringList colunasProduto_;
    // Each description is looked up once: the lookups keep no cache of their own.
    QHash<QString, QString> grupos_;
    QHash<QString, QString> fabricantes_;
    QHash<QString, QString> unidades_;
};
