#pragma once

#include "correction/CorrectionRun.h"
#include "correction/PrescriptionKey.h"
#include "correction/RestoreCapture.h"
#include "platform/db/IBDatabase.h"
#include "platform/dbf/TQuery.h"
#include "platform/ui/Progress.h"

#include <QString>

class DeleteBatch;

// The record loop of a correction run: reads the orphan prescriptions of the source folder and
// deletes their headers from the destination, with one parameterised delete per record, in the
// connection's default transaction. A record with a text the destination cannot store is
// skipped (counted in the statistics). Errors reach the caller.
//
// The deletes of several records may travel in one execution (DeleteBatch); the counter line
// and the gauge still follow each record, and when a batch fails its records are gone through
// again one by one, so that the run fails on the record that caused it, with its line.
class TReceitasController {
public:
    // With a capture, each delete also writes the rows it removes to the restore file.
    // recordsPerExecution: as CorrectionOptions has it.
    explicit TReceitasController(CorrectionStatistics* statistics = nullptr,
        RestoreCapture* capture = nullptr, QByteArray unmarkedCodePage = {}, int recordsPerExecution = 1)
        : statistics_(statistics), capture_(capture), unmarkedCodePage_(std::move(unmarkedCodePage)),
          recordsPerExecution_(recordsPerExecution)
    {
    }

    void PreencheDadosReceitas(
        const QString& DbOrigem, TIBDatabase* DbDestino, TGauge* Barra, TLabel* lblInfo);
    // Opens qryBusca on the orphan prescriptions and returns it.
    TQuery* BuscaReceitasBDOrigem(TQuery* qryBusca);

    // Records per execution for this destination: 1, or the size of a batch.
    int recordsPerExecution(TIBDatabase* DbDestino) const;

private:
    class ApagaReceita;
    void PRemoveRegistroReceita(ApagaReceita& qryApaga, const PrescriptionKey& valores);
    // The plain delete; returns the rows it removed.
    static qint64 executaApaga(ApagaReceita& qryApaga, const PrescriptionKey& valores);
    void countDeleted(qint64 deleted, qint64 unmatched);
    // Queues a record in the batch, sending the batch when it is full.
    void PEnfileiraRegistro(DeleteBatch& lote, ApagaReceita& qryApaga, const PrescriptionKey& valores,
        qint32 vContaRegistro, TGauge* Barra, TLabel* lblInfo);
    // Sends the batch; when it fails, goes through its records one by one, the counter line and
    // the gauge showing each, so that the error is raised at the record that causes it.
    void executaLote(DeleteBatch& lote, ApagaReceita& qryApaga, TGauge* Barra, TLabel* lblInfo);

    CorrectionStatistics* statistics_;
    RestoreCapture* capture_;
    QByteArray unmarkedCodePage_;
    int recordsPerExecution_;
    // The counter of each record waiting in the batch.
    std::vector<qint32> numerosLote_;
    // A failed batch has been done again record by record.
    bool loteRefeito_ = false;
};

// The counter line: "Corrigindo Receitas Oftalmológicas - Registro N de M".
QString linhaContador(qint32 registro, qint32 total);
