#include "correction/ReceitasController.h"

#include "correction/DeleteBatch.h"
#include "correction/OrphanPrescriptions.h"
#include "platform/Error.h"
#include "platform/Signals.h"

#include <algorithm>

namespace {

// Each line padded to 32 characters, the third and the sixth blank.
QStringList deleteStatement()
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

}  // namespace

// The delete of one record, made once per run: the statement is prepared on its first execution
// and reused, and its parameters are found by name once, not once per record.
class TReceitasController::ApagaReceita {
public:
    explicit ApagaReceita(TIBDatabase* DBDestino)
        : qryApaga(DBDestino), PNUMRECEITA(qryApaga.ParamByName(QStringLiteral("PNUMRECEITA"))),
          PCODCLIENTE(qryApaga.ParamByName(QStringLiteral("PCODCLIENTE"))),
          PCODMEDICO(qryApaga.ParamByName(QStringLiteral("PCODMEDICO"))),
          PDATARECEITA(qryApaga.ParamByName(QStringLiteral("PDATARECEITA"))),
          PTRATAMENTO(qryApaga.ParamByName(QStringLiteral("PTRATAMENTO")))
    {
        qryApaga.SQL = deleteStatement();
    }

    TIBQuery qryApaga;
    TIBParam& PNUMRECEITA;
    TIBParam& PCODCLIENTE;
    TIBParam& PCODMEDICO;
    TIBParam& PDATARECEITA;
    TIBParam& PTRATAMENTO;
};

QString linhaContador(qint32 registro, qint32 total)
{
    static const QString prefixo = QStringLiteral("Corrigindo Receitas Oftalmológicas - Registro ");
    // One concatenation into one text, without a format string to parse: this runs per record.
    return prefixo + QString::number(registro) + QStringLiteral(" de ") + QString::number(total);
}

void TReceitasController::PreencheDadosReceitas(
    const QString& DbOrigem, TIBDatabase* DbDestino, TGauge* Barra, TLabel* lblInfo)
{
    ProcessMessages();
    TQuery qryBusca;
    qryBusca.DatabaseName = DbOrigem;
    qint32 vContaRegistro = 1;
    BuscaReceitasBDOrigem(&qryBusca);
    Barra->SetMaxValue(qryBusca.RecordCount());
    ApagaReceita qryApaga(DbDestino);
    std::unique_ptr<DeleteBatch> lote;
    if (const int records = recordsPerExecution(DbDestino); records > 1 && !qryBusca.Eof())
        lote = std::make_unique<DeleteBatch>(DbDestino, records, capture_ ? &capture_->file() : nullptr);
    numerosLote_.clear();
    loteRefeito_ = false;
    while (!qryBusca.Eof()) {
        lblInfo->SetCaption(linhaContador(vContaRegistro, Barra->MaxValue()));
        ProcessMessages();
        throwIfCancellationRequested();
        const PrescriptionKey valores = valoresDoRegistro(registroAtual(qryBusca));
        if (statistics_)
            ++statistics_->orphanRecords;
        if (lote)
            PEnfileiraRegistro(*lote, qryApaga, valores, vContaRegistro, Barra, lblInfo);
        else
            PRemoveRegistroReceita(qryApaga, valores);
        // A batch failed where each of its records went through: the block itself may be what
        // fails (a column type it cannot declare, say), so the rest goes record by record.
        if (lote && loteRefeito_)
            lote.reset();
        ++vContaRegistro;
        qryBusca.Next();
        Barra->AddProgress(1);
    }
    if (lote)
        executaLote(*lote, qryApaga, Barra, lblInfo);
    lblInfo->SetCaption(QString());
    Barra->SetProgress(0);
    Barra->SetMaxValue(0);
}

TQuery* TReceitasController::BuscaReceitasBDOrigem(TQuery* qryBusca)
{
    qryBusca->SQL.clear();
    qryBusca->SQL.append(QString::fromLatin1(kOrphanPrescriptionsStatement));
    qryBusca->UnmarkedCodePage = unmarkedCodePage_;
    qryBusca->Open();
    if (statistics_)
        statistics_->sourceCodePages = qryBusca->CodePages();
    return qryBusca;
}

void TReceitasController::PRemoveRegistroReceita(ApagaReceita& qryApaga, const PrescriptionKey& valores)
{
    qint64 deleted = 0;
    try {
        deleted = capture_ ? capture_->remove(qryApaga.qryApaga.Database(), valores)
                           : executaApaga(qryApaga, valores);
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

int CorrectionOptions::recordsPerExecutionFromEnvironment()
{
    bool ok = false;
    const int records = qEnvironmentVariableIntValue("RECEITAS_DELETE_BATCH", &ok);
    return ok && records > 0 ? records : 0;
}

int TReceitasController::recordsPerExecution(TIBDatabase* DbDestino) const
{
    if (recordsPerExecution_ == 1)
        return 1;
    const int textBytes = comparedTextBytes(*DbDestino);
    const bool capturing = capture_ != nullptr;
    if (recordsPerExecution_ <= 0)
        return deleteBatchCapacity(DbDestino->ThroughServer(), textBytes, capturing);
    // A size asked for (comparisons) still keeps within the engine's limits.
    return std::min(recordsPerExecution_, deleteBatchCapacity(true, textBytes, capturing));
}

void TReceitasController::PEnfileiraRegistro(DeleteBatch& lote, ApagaReceita& qryApaga,
    const PrescriptionKey& valores, qint32 vContaRegistro, TGauge* Barra, TLabel* lblInfo)
{
    try {
        lote.add(valores);
    } catch (const UnstorableTextError&) {
        if (statistics_)
            ++statistics_->skippedRecords;
        return;
    }
    numerosLote_.push_back(vContaRegistro);
    if (lote.full())
        executaLote(lote, qryApaga, Barra, lblInfo);
}

void TReceitasController::executaLote(
    DeleteBatch& lote, ApagaReceita& qryApaga, TGauge* Barra, TLabel* lblInfo)
{
    if (lote.empty())
        return;
    try {
        if (statistics_)
            ++statistics_->deleteExecutions;
        const BatchOutcome outcome = lote.execute();
        countDeleted(outcome.deletedRows, outcome.unmatchedRecords);
        numerosLote_.clear();
        return;
    } catch (const DatabaseError&) {
        // The engine has undone the whole block; the transaction goes on.
    }
    const QString linhaAtual = lblInfo->Caption();
    const int progressoAtual = Barra->Progress();
    const std::vector<PrescriptionKey> registros = lote.pending();
    lote.clear();
    for (std::size_t i = 0; i < registros.size(); ++i) {
        const qint32 numero = numerosLote_[i];
        lblInfo->SetCaption(linhaContador(numero, Barra->MaxValue()));
        Barra->SetProgress(numero - 1);
        throwIfCancellationRequested();
        PRemoveRegistroReceita(qryApaga, registros[i]);
    }
    numerosLote_.clear();
    loteRefeito_ = true;
    lblInfo->SetCaption(linhaAtual);
    Barra->SetProgress(progressoAtual);
}

qint64 TReceitasController::executaApaga(ApagaReceita& qryApaga, const PrescriptionKey& valores)
{
    qryApaga.PNUMRECEITA.SetAsInteger(valores.vNumReceita);
    qryApaga.PCODCLIENTE.SetAsString(valores.vCodCliente);
    qryApaga.PCODMEDICO.SetAsString(valores.vCodMedico);
    // The prescription's own day as a date: what its regional text would read back as.
    qryApaga.PDATARECEITA.SetAsDate(valores.vDataReceita);
    qryApaga.PTRATAMENTO.SetAsString(valores.vTratamento);
    qryApaga.qryApaga.ExecSQL();
    return qryApaga.qryApaga.RowsAffected();
}
