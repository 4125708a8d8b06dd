#pragma once

#include "correction/CorrectionRun.h"
#include "correction/PrescriptionKey.h"
#include "correction/RestoreCapture.h"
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
    // With a capture, each delete also writes the rows it removes to the restore file.
    explicit TReceitasController(CorrectionStatistics* statistics = nullptr,
        RestoreCapture* capture = nullptr, QByteArray unmarkedCodePage = {})
        : statistics_(statistics), capture_(capture), unmarkedCodePage_(std::move(unmarkedCodePage))
    {
    }

    void PreencheDadosReceitas(
        const QString& DbOrigem, TIBDatabase* DbDestino, TGauge* Barra, TLabel* lblInfo);
    // Opens qryBusca on the orphan prescriptions and returns it.
    TQuery* BuscaReceitasBDOrigem(TQuery* qryBusca);

private:
    class ApagaReceita;
    void PRemoveRegistroReceita(ApagaReceita& qryApaga, const PrescriptionKey& valores);
    // The plain delete; returns the rows it removed.
    static qint64 executaApaga(ApagaReceita& qryApaga, const PrescriptionKey& valores);

    CorrectionStatistics* statistics_;
    RestoreCapture* capture_;
    QByteArray unmarkedCodePage_;
};

// The counter line: "Corrigindo Receitas Oftalmológicas - Registro N de M".
QString linhaContador(qint32 registro, qint32 total);
