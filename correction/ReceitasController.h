#pragma once

#include "platform/db/IBDatabase.h"
#include "platform/dbf/TQuery.h"
#include "platform/ui/Progress.h"

#include <QString>

struct CorrectionStatistics;

// The record loop of a correction run: reads the orphan prescriptions of the source folder and
// deletes their headers from the destination, one parameterised delete per record, in the
// connection's default transaction. Errors reach the caller.
class TReceitasController {
public:
    explicit TReceitasController(CorrectionStatistics* statistics = nullptr) : statistics_(statistics) {}

    void PreencheDadosReceitas(const QString& DbOrigem, TIBDatabase* DbDestino, TGauge* Barra, TLabel* lblInfo);
    // Opens qryBusca on the orphan prescriptions and returns it.
    TQuery* BuscaReceitasBDOrigem(TQuery* qryBusca);

private:
    void PRemoveRegistroReceita(TIBDatabase* DBDestino, qint32 vNumReceita, const QString& vCodCliente,
                                const QString& vCodMedico, const QString& vDataReceita, const QString& vTratamento);

    CorrectionStatistics* statistics_;
};

// The prescription number of a source record: COD_GER as a 32-bit integer, 0 when it is empty
// or not a whole number in range.
qint32 numeroReceitaDe(const QString& codGer);
// The date text of a source record's date. Written day/month/year; under regional settings
// that order the parts otherwise, written in their order so that it reads back as the same date.
QString textoDataReceita(const QDate& data);
// The counter line: "Corrigindo Receitas Oftalmológicas - Registro N de M".
QString linhaContador(qint32 registro, qint32 total);
