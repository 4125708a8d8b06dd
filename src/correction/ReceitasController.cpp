#include "correction/ReceitasController.h"

#include "correction/DeleteBatch.h"
#include "correction/OnePassDelete.h"
#include "correction/OrphanPrescriptions.h"
#include "platform/Error.h"
#include "platform/Signals.h"
#include "platform/db/EngineMessages.h"
#include "platform/db/ServerErrors.h"

#include <algorithm>
#include <optional>

const QStringList& recordDeleteStatement()
{
    static const QStringList lines = [] {
        QStringList text = {
            QStringLiteral("DELETE"),
            QStringLiteral("FROM CAB_RECEITAOFTALMOLOGICA"),
            QString(),
            QStringLiteral("WHERE"),
            QStringLiteral("NUMRECEITA = :PNUMRECEITA"),
            QString(),
            QStringLiteral("AND CODCLIENTE = :PCODCLIENTE"),
            QStringLiteral("AND CODMEDICO = :PCODMEDICO"),
            QStringLiteral("AND DATARECEITA = :PDATARECEITA"),
            QStringLiteral("AND TRATAMENTO = :PTRATAMENTO"),
        };
        for (QString& line : text)
            line = line.leftJustified(32, QLatin1Char(' '));
        return text;
    }();
    return lines;
}

// The delete of one record, made once per run: the statement is prepared on its first execution
// and reused, and its parameters are found by name once, not once per record.
class TReceitasController::RecordDelete {
public:
    explicit RecordDelete(TIBDatabase* DBDestino) : qryApaga(DBDestino), key(qryApaga)
    {
        qryApaga.SQL = recordDeleteStatement();
    }

    TIBQuery qryApaga;
    KeyBinding key;
};

namespace {

// Made once: the label is handed them for every record.
const QString kCounterPrefix = QStringLiteral("Corrigindo Receitas Oftalmológicas - Registro ");
const QString kCounterSeparator = QStringLiteral(" de ");

// The label puts the line together only when it is drawn or read.
void showCounterLine(TLabel* lblInfo, qint32 registro, qint32 total)
{
    lblInfo->setCountedCaption(kCounterPrefix, registro, kCounterSeparator, total);
}

// A row that another connection holds makes the run fail on it: which prescription, that another
// program holds it, and what to do, before the engine's text.
void throwIfHeldRow(const DatabaseError& error, qint32 registro, qint32 total, const PrescriptionKey& key)
{
    if (!isHeldRow(error.gdsCodes()))
        return;
    throw DatabaseError(
        QStringLiteral(
            "A receita %1 (cliente %2, médico %3, data %4), registro %5 de %6, está presa por outro "
            "programa: outra conexão ao banco alterou ou apagou essa receita e ainda não gravou nem "
            "desfez a sua transação. Nada foi removido. Feche o outro programa, ou espere que ele "
            "termine (outra correção deste banco, por exemplo), e rode de novo.\n")
                .arg(key.vNumReceita)
                .arg(key.vCodCliente, key.vCodMedico, key.vDataReceita.toString(QStringLiteral("dd/MM/yyyy")))
                .arg(registro)
                .arg(total)
            + kEngineTextLabel + engineTextOf(error.message()),
        error.gdsCode(), error.sqlCode(), error.gdsCodes());
}

// The record delete prepared before the first record: the engine checks the rights it needs
// (deleting from the table, reading the compared columns) when it prepares it, so a user without
// them fails here and the cause comes alone, not after a counter line (through a server the first
// records only queue, and the failure would come after many lines). Nothing is run, and the first
// record takes the statement prepared.
void checkDeleteRight(TIBDatabase* DbDestino)
{
    TIBQuery probe(DbDestino);
    probe.SQL = recordDeleteStatement();
    probe.Prepare();
}

}  // namespace

QString counterLine(qint32 registro, qint32 total)
{
    return kCounterPrefix + QString::number(registro) + kCounterSeparator + QString::number(total);
}

void TReceitasController::PreencheDadosReceitas(
    const QString& DbOrigem, TIBDatabase* DbDestino, TGauge* Barra, TLabel* lblInfo)
{
    ProcessMessages();
    if (statistics_)
        statistics_->throughServer = DbDestino->throughServer();
    TQuery qryBusca;
    qryBusca.DatabaseName = DbOrigem;
    qint32 vContaRegistro = 1;
    BuscaReceitasBDOrigem(&qryBusca);
    Barra->SetMaxValue(qryBusca.RecordCount());
    if (statistics_)
        statistics_->sourceOrphans = Barra->MaxValue();
    if (!qryBusca.Eof())
        checkDeleteRight(DbDestino);
    if (!qryBusca.Eof() && OnePassDelete::suits(*DbDestino)) {
        deleteInOnePass(qryBusca, DbDestino, Barra, lblInfo);
        lblInfo->SetCaption(QString());
        Barra->SetProgress(0);
        Barra->SetMaxValue(0);
        return;
    }
    RecordDelete qryApaga(DbDestino);
    std::unique_ptr<DeleteBatch> batch;
    if (const int records = recordsPerExecution(DbDestino); records > 1 && !qryBusca.Eof())
        batch = std::make_unique<DeleteBatch>(DbDestino, records, capture_ ? &capture_->file() : nullptr);
    batchCounters_.clear();
    skippedSinceBatch_.clear();
    batchRefused_ = false;
    // Found at the first record, where reading them by name would first fail.
    std::optional<SourceColumns> columns;
    PrescriptionKey key;
    while (!qryBusca.Eof()) {
        showCounterLine(lblInfo, vContaRegistro, Barra->MaxValue());
        ProcessMessages();
        throwIfCancellationRequested();
        if (!columns)
            columns.emplace(qryBusca);
        columns->readCurrentKey(key);
        if (statistics_)
            ++statistics_->orphanRecords;
        if (batch)
            queueRecord(*batch, qryApaga, key, vContaRegistro, Barra, lblInfo);
        else
            try {
                PRemoveRegistroReceita(qryApaga, key);
            } catch (const DatabaseError& error) {
                throwIfHeldRow(error, vContaRegistro, Barra->MaxValue(), key);
                throw;
            }
        // The block itself may be what the server refuses (a column type it cannot declare,
        // say), so the rest goes record by record.
        if (batch && batchRefused_)
            batch.reset();
        ++vContaRegistro;
        qryBusca.Next();
        Barra->AddProgress(1);
    }
    if (batch)
        sendBatch(*batch, qryApaga, Barra, lblInfo);
    lblInfo->SetCaption(QString());
    Barra->SetProgress(0);
    Barra->SetMaxValue(0);
}

void TReceitasController::deleteInOnePass(
    TQuery& qryBusca, TIBDatabase* DbDestino, TGauge* Barra, TLabel* lblInfo)
{
    OnePassDelete pass(DbDestino, capture_);
    const auto tick = [] {
        ProcessMessages();
        throwIfCancellationRequested();
    };
    std::optional<SourceColumns> columns;
    PrescriptionKey key;
    try {
        for (; !qryBusca.Eof(); qryBusca.Next()) {
            if ((pass.size() & 0xfff) == 0)
                tick();
            if (!columns)
                columns.emplace(qryBusca);
            columns->readCurrentKey(key);
            pass.add(key);
        }
    } catch (...) {
        // Stopped at the record that failed to read, as the record loop would have (nothing is
        // deleted yet, and the run rolls back).
        const auto failing = qint32(pass.size()) + 1;
        showCounterLine(lblInfo, failing, Barra->MaxValue());
        Barra->SetProgress(failing - 1);
        if (statistics_)
            statistics_->orphanRecords = failing - 1;
        throw;
    }
    pass.scan(tick);
    RecordDelete qryApaga(DbDestino);
    for (std::size_t record = 0; record < pass.size(); ++record) {
        showCounterLine(lblInfo, qint32(record) + 1, Barra->MaxValue());
        ProcessMessages();
        throwIfCancellationRequested();
        if (statistics_)
            ++statistics_->orphanRecords;
        try {
            deleteOnItsTurn(pass, record, qryApaga);
        } catch (const DatabaseError& error) {
            throwIfHeldRow(error, qint32(record) + 1, Barra->MaxValue(), pass.key(record));
            throw;
        }
        Barra->AddProgress(1);
    }
}

// One orphan's share of a one-pass run: skipped, its own delete, or its rows by row key.
void TReceitasController::deleteOnItsTurn(OnePassDelete& pass, std::size_t record, RecordDelete& qryApaga)
{
    switch (pass.turn(record)) {
    case OnePassDelete::Turn::Skipped:
        if (statistics_)
            ++statistics_->skippedRecords;
        break;
    case OnePassDelete::Turn::OwnDelete:
        PRemoveRegistroReceita(qryApaga, pass.key(record));
        break;
    case OnePassDelete::Turn::Rows: {
        qint64 executions = 0;
        const qint64 deleted = pass.remove(record, executions);
        countDeleted(deleted, deleted == 0 ? 1 : 0);
        if (statistics_)
            statistics_->deleteExecutions += executions;
        break;
    }
    }
}

TQuery* TReceitasController::BuscaReceitasBDOrigem(TQuery* qryBusca)
{
    qryBusca->SQL.clear();
    qryBusca->SQL.append(QString::fromLatin1(kOrphanPrescriptionsStatement));
    qryBusca->unmarkedCodePage = unmarkedCodePage_;
    qryBusca->Open();
    sourceFiles_ = qryBusca->files();
    if (statistics_)
        statistics_->sourceCodePages = qryBusca->codePages();
    return qryBusca;
}

void TReceitasController::PRemoveRegistroReceita(RecordDelete& qryApaga, const PrescriptionKey& key)
{
    qint64 deleted = 0;
    try {
        deleted = capture_ ? capture_->remove(qryApaga.qryApaga.Database(), key)
                           : executePlainDelete(qryApaga, key);
    } catch (const UnstorableTextError&) {
        // No row stored in the destination can hold such a text, so none would match: the
        // record has nothing to delete. Writes of such texts stay errors.
        if (statistics_)
            ++statistics_->skippedRecords;
        return;
    }
    countDeleted(deleted, deleted == 0 ? 1 : 0);
    if (statistics_)
        ++statistics_->deleteExecutions;
}

void TReceitasController::countDeleted(qint64 deleted, qint64 unmatched)
{
    if (statistics_) {
        statistics_->deletedRows += deleted;
        statistics_->unmatchedOrphans += unmatched;
    }
}

int TReceitasController::recordsPerExecution(TIBDatabase* DbDestino) const
{
    // A block cannot carry array columns (no array variables in PSQL).
    if (recordsPerExecution_ == 1 || (capture_ && capture_->carriesArrays()))
        return 1;
    // Embedded, a block saves no round trip, and record by record costs fewer instructions and
    // no more time, with the restore file or without.
    if (recordsPerExecution_ <= 0 && !DbDestino->throughServer())
        return 1;
    const int textBytes = comparedTextBytes(*DbDestino);
    const bool capturing = capture_ != nullptr;
    if (recordsPerExecution_ <= 0)
        return deleteBatchCapacity(DbDestino->throughServer(), textBytes, capturing);
    // A size asked for (comparisons) still keeps within the engine's limits.
    return std::min(recordsPerExecution_, deleteBatchLimit(DbDestino->throughServer(), textBytes, capturing));
}

void TReceitasController::queueRecord(DeleteBatch& batch, RecordDelete& qryApaga, const PrescriptionKey& key,
    qint32 vContaRegistro, TGauge* Barra, TLabel* lblInfo)
{
    try {
        batch.add(key);
    } catch (const UnstorableTextError&) {
        if (statistics_)
            ++statistics_->skippedRecords;
        skippedSinceBatch_.push_back(vContaRegistro);
        return;
    }
    batchCounters_.push_back(vContaRegistro);
    if (batch.full())
        sendBatch(batch, qryApaga, Barra, lblInfo);
}

void TReceitasController::sendBatch(
    DeleteBatch& batch, RecordDelete& qryApaga, TGauge* Barra, TLabel* lblInfo)
{
    if (batch.empty())
        return;
    if (statistics_)
        ++statistics_->deleteExecutions;
    try {
        const BatchOutcome outcome = batch.execute();
        if (outcome.end == BatchEnd::Done) {
            countDeleted(outcome.deletedRows, outcome.unmatchedRecords);
            batchCounters_.clear();
            skippedSinceBatch_.clear();
            return;
        }
    } catch (const DatabaseError& error) {
        failedBatch(batch, error, Barra, lblInfo);
    }
    replayRecordByRecord(batch, qryApaga, Barra, lblInfo);
}

void TReceitasController::failedBatch(
    const DeleteBatch& batch, const DatabaseError& error, TGauge* Barra, TLabel* lblInfo)
{
    const BatchOutcome& done = batch.lastOutcome();
    countDeleted(done.deletedRows, done.unmatchedRecords);
    if (!done.started && !connectionGone(error))
        return;
    // The run ends here: at the failing record, as it would have alone.
    if (done.started && std::size_t(done.doneRecords) < batchCounters_.size()) {
        const auto failing = std::size_t(done.doneRecords);
        stopAtRecord(batchCounters_[failing], Barra, lblInfo);
        if (failing < batch.pending().size())
            throwIfHeldRow(error, batchCounters_[failing], Barra->MaxValue(), batch.pending()[failing]);
    }
    throw;
}

// What the run had read ahead of the failing record is forgotten: the line, the gauge and the
// counts are those of a run that stopped at it.
void TReceitasController::stopAtRecord(qint32 failing, TGauge* Barra, TLabel* lblInfo)
{
    showCounterLine(lblInfo, failing, Barra->MaxValue());
    Barra->SetProgress(failing - 1);
    if (!statistics_)
        return;
    statistics_->orphanRecords = failing;
    statistics_->skippedRecords -= std::count_if(skippedSinceBatch_.begin(), skippedSinceBatch_.end(),
        [failing](qint32 skipped) { return skipped > failing; });
}

void TReceitasController::replayRecordByRecord(
    DeleteBatch& batch, RecordDelete& qryApaga, TGauge* Barra, TLabel* lblInfo)
{
    const QString currentLine = lblInfo->Caption();
    const int currentProgress = Barra->Progress();
    const std::vector<PrescriptionKey> records = batch.pending();
    batch.clear();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const qint32 counter = batchCounters_[i];
        showCounterLine(lblInfo, counter, Barra->MaxValue());
        Barra->SetProgress(counter - 1);
        throwIfCancellationRequested();
        try {
            PRemoveRegistroReceita(qryApaga, records[i]);
        } catch (const DatabaseError& error) {
            stopAtRecord(counter, Barra, lblInfo);
            throwIfHeldRow(error, counter, Barra->MaxValue(), records[i]);
            throw;
        }
    }
    batchCounters_.clear();
    skippedSinceBatch_.clear();
    batchRefused_ = true;
    lblInfo->SetCaption(currentLine);
    Barra->SetProgress(currentProgress);
}

qint64 TReceitasController::executePlainDelete(RecordDelete& qryApaga, const PrescriptionKey& key)
{
    qryApaga.key.bindInPlace(key);
    qryApaga.qryApaga.ExecSQL();
    return qryApaga.qryApaga.RowsAffected();
}
