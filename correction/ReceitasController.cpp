#include "correction/ReceitasController.h"

#include "correction/ClassesConversaoController.h"
#include "platform/FormatSettings.h"
#include "platform/dbf/SourceStatements.h"
#include "toolkit/classConversao.h"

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

qint32 numeroReceitaDe(const QString& codGer)
{
    bool ok = false;
    const qint32 value = codGer.toInt(&ok, 10);
    return ok ? value : 0;
}

namespace {
// "DD/MM/YYYY" with the parts in the order of the short date format; "DD/MM/YYYY" itself for
// day-month-year settings.
QString datePatternFor(const QString& shortDateFormat)
{
    QString pattern;
    for (QChar c : shortDateFormat.toLower()) {
        const QString part = c == u'd' ? QStringLiteral("DD") : c == u'm' ? QStringLiteral("MM")
                           : c == u'y' ? QStringLiteral("YYYY") : QString();
        if (!part.isEmpty() && !pattern.contains(part))
            pattern += (pattern.isEmpty() ? QString() : QStringLiteral("/")) + part;
    }
    return pattern.size() == 10 ? pattern : QStringLiteral("DD/MM/YYYY");
}
}  // namespace

QString textoDataReceita(const QDate& data)
{
    // Worked out once per short date format, not once per record.
    static QString format, pattern;
    if (format != formatSettings().shortDateFormat || pattern.isEmpty()) {
        format = formatSettings().shortDateFormat;
        pattern = datePatternFor(format);
    }
    return formatDate(data, pattern);
}

QString linhaContador(qint32 registro, qint32 total)
{
    return QStringLiteral("Corrigindo Receitas Oftalmológicas - Registro %1 de %2").arg(registro).arg(total);
}

void TReceitasController::PreencheDadosReceitas(const QString& DbOrigem, TIBDatabase* DbDestino, TGauge* Barra,
                                                TLabel* lblInfo)
{
    ProcessMessages();
    TConversao FConversao(DbDestino);
    TQuery qryBusca;
    qryBusca.DatabaseName = DbOrigem;
    qint32 vContaRegistro = 1;
    BuscaReceitasBDOrigem(&qryBusca);
    Barra->SetMaxValue(qryBusca.RecordCount());
    while (!qryBusca.Eof()) {
        lblInfo->SetCaption(linhaContador(vContaRegistro, Barra->MaxValue()));
        ProcessMessages();
        const qint32 vNumReceita = numeroReceitaDe(qryBusca.FieldByName(QStringLiteral("COD_GER")).AsString());
        const QString vCodCliente = FConversao.StrZero(qryBusca.FieldByName(QStringLiteral("FT01CLI")).AsString().left(8), 8);
        const QString vCodMedico = FConversao.StrZero(qryBusca.FieldByName(QStringLiteral("COD_VEN")).AsString().left(8), 8);
        const QString vDataReceita = textoDataReceita(qryBusca.FieldByName(QStringLiteral("FT01ULTBA")).AsDateTime());
        const QString vTratamento = qryBusca.FieldByName(QStringLiteral("FT01LEN")).AsString().left(60);
        PRemoveRegistroReceita(DbDestino, vNumReceita, vCodCliente, vCodMedico, vDataReceita, vTratamento);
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
    qryBusca->Open();
    return qryBusca;
}

void TReceitasController::PRemoveRegistroReceita(TIBDatabase* DBDestino, qint32 vNumReceita, const QString& vCodCliente,
                                                 const QString& vCodMedico, const QString& vDataReceita,
                                                 const QString& vTratamento)
{
    TIBQuery qryApaga(DBDestino);
    qryApaga.SQL = deleteStatement();
    qryApaga.ParamByName(QStringLiteral("PNUMRECEITA")).SetAsInteger(vNumReceita);
    qryApaga.ParamByName(QStringLiteral("PCODCLIENTE")).SetAsString(vCodCliente);
    qryApaga.ParamByName(QStringLiteral("PCODMEDICO")).SetAsString(vCodMedico);
    qryApaga.ParamByName(QStringLiteral("PDATARECEITA")).SetAsString(vDataReceita);
    qryApaga.ParamByName(QStringLiteral("PTRATAMENTO")).SetAsString(vTratamento);
    qryApaga.ExecSQL();
    if (statistics_)
        statistics_->deletedRows += qryApaga.RowsAffected();
}
