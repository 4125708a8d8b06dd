#pragma once

#include "correction/CorrectionRun.h"
#include "correction/PrescriptionKey.h"
#include "platform/db/IBDatabase.h"
#include "platform/dbf/TQuery.h"
#include "platform/ui/Progress.h"

#include <QString>

// The record loop of a correction run: reads the orphan prescriptions of the source folder and
// deletes their headers from the destination, one parameterised delete per record, in the
// connection's default transaction. A record with a text the destination cannot store is
// skipped (counted in the statistics). Errors reach the caller.
class TReceitasController {
public:
    explicit TReceitasController(CorrectionStatistics* statistics = nullptr) : statistics_(statistics) {}

    void PreencheDadosReceitas(const QString& DbOrigem, TIBDatabase* DbDestino, TGauge* Barra, TLabel* lblInfo);
    // Opens qryBusca on the orphan prescriptions and returns it.
    TQuery* BuscaReceitasBDOrigem(TQuery* qryBusca);

private:
    class ApagaReceita;
    void PRemoveRegistroReceita(ApagaReceita& qryApaga, const PrescriptionKey& valores);

    CorrectionStatistics* statistics_;
};

// The counter line: "Corrigindo Receitas Oftalmológicas - Registro N de M".
QString linhaContador(qint32 registro, qint32 total);
