#include "correction/ReceitasController.h"

#include "correction/OrphanPrescriptions.h"
#include "platform/Error.h"
#include "platform/Signals.h"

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
    while (!qryBusca.Eof()) {
        lblInfo->SetCaption(linhaContador(vContaRegistro, Barra->MaxValue()));
        ProcessMessages();
        throwIfCancellationRequested();
        PRemoveRegistroReceita(qryApaga, valoresDoRegistro(registroAtual(qryBusca)));
        ++vContaRegistro;
        qryBusca.Next();
        Barra->AddProgress(1);
    }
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
    if (statistics_)
        ++statistics_->orphanRecords;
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
    if (statistics_) {
        statistics_->deletedRows += deleted;
        if (deleted == 0)
            ++statistics_->unmatchedOrphans;
    }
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
