#pragma once

#include "correction/CorrectionRun.h"
#include "correction/PrescriptionKey.h"
#include "correction/RestoreCapture.h"
#include "platform/db/IBDatabase.h"
#include "platform/dbf/TQuery.h"
#include "platform/ui/Progress.h"

#include <QString>

class DeleteBatch;
class DatabaseError;
class OnePassDelete;

// The record loop of a correction run: reads the orphan prescriptions of the source folder and
// deletes their headers from the destination, with one parameterised delete per record, in the
// connection's default transaction. A record with a text the destination cannot store is
// skipped (counted in the statistics). Errors reach the caller.
//
// The deletes of several records may travel in one execution (DeleteBatch); the counter line
// and the gauge still follow each record. A record that fails in a batch fails the run at that
// record, with its line and the server's error, as it would alone; a batch the server refuses
// as a whole (none of its records ran) is gone through record by record, and so is the rest of
// the run.
//
// On a table whose delete can use no index, where each record's delete would read the whole
// table, the run reads the source's records first, then the table once, and deletes each
// record's rows by their row keys (OnePassDelete), with the same counter line, gauge and
// statistics per record, and the same restore file.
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
    // The source files the last BuscaReceitasBDOrigem read, for the check before the commit.
    const TableFiles& sourceFiles() const { return sourceFiles_; }

    // Records per execution for this destination: 1, or the size of a batch.
    int recordsPerExecution(TIBDatabase* DbDestino) const;

private:
    class RecordDelete;
    // The records of qryBusca, all of them, in one pass over the destination's table.
    void deleteInOnePass(TQuery& qryBusca, TIBDatabase* DbDestino, TGauge* Barra, TLabel* lblInfo);
    void deleteOnItsTurn(OnePassDelete& pass, std::size_t record, RecordDelete& qryApaga);
    void PRemoveRegistroReceita(RecordDelete& qryApaga, const PrescriptionKey& key);
    // The plain delete; returns the rows it removed.
    static qint64 executePlainDelete(RecordDelete& qryApaga, const PrescriptionKey& key);
    void countDeleted(qint64 deleted, qint64 unmatched);
    // Queues a record in the batch, sending the batch when it is full.
    void queueRecord(DeleteBatch& batch, RecordDelete& qryApaga, const PrescriptionKey& key,
        qint32 vContaRegistro, TGauge* Barra, TLabel* lblInfo);
    // Sends the batch (see the class comment for a failure).
    void sendBatch(DeleteBatch& batch, RecordDelete& qryApaga, TGauge* Barra, TLabel* lblInfo);
    // A batch execution failed: the failing record's line is shown and the error goes on,
    // unless the server refused the batch as a whole, which then returns for the replay.
    void failedBatch(const DeleteBatch& batch, const DatabaseError& error, TGauge* Barra, TLabel* lblInfo);
    void stopAtRecord(qint32 failing, TGauge* Barra, TLabel* lblInfo);
    // The records of a refused batch, one by one, each with its line.
    void replayRecordByRecord(DeleteBatch& batch, RecordDelete& qryApaga, TGauge* Barra, TLabel* lblInfo);

    CorrectionStatistics* statistics_;
    RestoreCapture* capture_;
    QByteArray unmarkedCodePage_;
    int recordsPerExecution_;
    TableFiles sourceFiles_;
    // The counter of each record waiting in the batch, and of each record skipped since the
    // batch's first one (read ahead of a record that may yet fail the run).
    std::vector<qint32> batchCounters_;
    std::vector<qint32> skippedSinceBatch_;
    // The server refused a batch as a whole: the rest of the run goes record by record.
    bool batchRefused_ = false;
};

// The counter line: "Corrigindo Receitas Oftalmológicas - Registro N de M".
QString counterLine(qint32 registro, qint32 total);
// The legacy record-by-record delete: ten lines, each padded to 32 characters, the third and
// the sixth blank.
const QStringList& recordDeleteStatement();
