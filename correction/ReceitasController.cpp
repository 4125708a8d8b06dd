#include "correction/ReceitasController.h"

#include "correction/OrphanPrescriptions.h"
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

QString linhaContador(qint32 registro, qint32 total)
{
    return QStringLiteral("Corrigindo Receitas Oftalmológicas - Registro %1 de %2").arg(registro).arg(total);
}

void TReceitasController::PreencheDadosReceitas(const QString& DbOrigem, TIBDatabase* DbDestino, TGauge* Barra,
                                                TLabel* lblInfo)
{
    ProcessMessages();
    TQuery qryBusca;
    qryBusca.DatabaseName = DbOrigem;
    qint32 vContaRegistro = 1;
    BuscaReceitasBDOrigem(&qryBusca);
    Barra->SetMaxValue(qryBusca.RecordCount());
    while (!qryBusca.Eof()) {
        lblInfo->SetCaption(linhaContador(vContaRegistro, Barra->MaxValue()));
        ProcessMessages();
        throwIfCancellationRequested();
        PRemoveRegistroReceita(DbDestino, valoresDoRegistro(registroAtual(qryBusca)));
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

void TReceitasController::PRemoveRegistroReceita(TIBDatabase* DBDestino, const PrescriptionKey& valores)
{
    if (capture_) {
        const int deleted = capture_->remove(DBDestino, valores);
        if (statistics_)
            statistics_->deletedRows += deleted;
        return;
    }
    TIBQuery qryApaga(DBDestino);
    qryApaga.SQL = deleteStatement();
    qryApaga.ParamByName(QStringLiteral("PNUMRECEITA")).SetAsInteger(valores.vNumReceita);
    qryApaga.ParamByName(QStringLiteral("PCODCLIENTE")).SetAsString(valores.vCodCliente);
    qryApaga.ParamByName(QStringLiteral("PCODMEDICO")).SetAsString(valores.vCodMedico);
    qryApaga.ParamByName(QStringLiteral("PDATARECEITA")).SetAsString(valores.vDataReceita);
    qryApaga.ParamByName(QStringLiteral("PTRATAMENTO")).SetAsString(valores.vTratamento);
    qryApaga.ExecSQL();
    if (statistics_) {
        const qint64 deleted = qryApaga.RowsAffected();
        statistics_->deletedRows += deleted;
        ++statistics_->orphanRecords;
        if (deleted == 0)
            ++statistics_->unmatchedOrphans;
    }
}
