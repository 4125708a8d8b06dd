#include "correction/RestoreCapture.h"

#include "platform/db/IBDatabase.h"

namespace {

QStringList singleRowDelete(const QList<TableColumn>& columns)
{
    QStringList returned;
    for (const TableColumn& column : columns)
        returned.append(capturedExpression(column));
    return {
        QStringLiteral("DELETE FROM %1").arg(kPrescriptionTable),
        QStringLiteral("  WHERE %1").arg(deleteConditions()),
        QStringLiteral("  RETURNING %1").arg(returned.join(QStringLiteral(", "))),
    };
}

QStringList cursorDelete(const QList<TableColumn>& columns)
{
    const QString table = kPrescriptionTable;
    QStringList outputs, selected, into;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const TableColumn& column = columns.at(i);
        const QString output = QStringLiteral("R%1").arg(i + 1);
        outputs.append(capturedOutputDeclaration(column, output));
        selected.append(capturedExpression(column) + QStringLiteral(" AS ") + output);
        into.append(QLatin1Char(':') + output);
    }
    return {
        QStringLiteral("EXECUTE BLOCK (%1)").arg(deleteParameterDeclarations().join(QStringLiteral(", "))),
        QStringLiteral("RETURNS (%1)").arg(outputs.join(QStringLiteral(", "))),
        QStringLiteral("AS BEGIN"),
        QStringLiteral("  FOR SELECT %1 FROM %2").arg(selected.join(QStringLiteral(", ")), table),
        QStringLiteral("    WHERE %1").arg(deleteConditions()),
        QStringLiteral("    INTO %1 AS CURSOR C").arg(into.join(QStringLiteral(", "))),
        QStringLiteral("  DO BEGIN DELETE FROM %1 WHERE CURRENT OF C; SUSPEND; END").arg(table),
        QStringLiteral("END"),
    };
}

}  // namespace

QString deleteConditions(const QString& parameterSuffix)
{
    QStringList conditions;
    for (const auto& [column, parameter] : kDeleteConditions)
        conditions.append(QStringLiteral("%1 = :%2%3")
                              .arg(QLatin1String(column), QLatin1String(parameter), parameterSuffix));
    return conditions.join(QStringLiteral(" AND "));
}

QStringList deleteParameterDeclarations(const QString& parameterSuffix)
{
    QStringList declarations;
    for (const auto& [column, parameter] : kDeleteConditions)
        declarations.append(
            QStringLiteral("%1%2 TYPE OF COLUMN %3.%4 = :%1%2")
                .arg(QLatin1String(parameter), parameterSuffix, kPrescriptionTable, QLatin1String(column)));
    return declarations;
}

bool returnedInOwnType(ColumnKind kind) { return kind == ColumnKind::Text || kind == ColumnKind::Float; }

QString capturedExpression(const TableColumn& column)
{
    const QString name = sqlIdentifier(column.name);
    return returnedInOwnType(column.kind) ? name : QStringLiteral("CAST(%1 AS VARCHAR(40))").arg(name);
}

QString capturedOutputDeclaration(const TableColumn& column, const QString& output)
{
    return returnedInOwnType(column.kind) ? QStringLiteral("%1 TYPE OF COLUMN %2.%3")
                                                .arg(output, kPrescriptionTable, sqlIdentifier(column.name))
                                          : output + QStringLiteral(" VARCHAR(40)");
}

QStringList captureDeleteStatement(const QList<TableColumn>& columns, bool singleRow)
{
    return singleRow ? singleRowDelete(columns) : cursorDelete(columns);
}

bool deleteMatchesOneRowAtMost(TIBDatabase& db)
{
    QStringList compared;
    for (const auto& condition : kDeleteConditions)
        compared.append(QStringLiteral("'%1'").arg(QLatin1String(condition[0])));
    // An expression index has no segments, and an inactive one enforces nothing.
    TIBQuery query(&db);
    query.SQL = {QStringLiteral(
        "SELECT COUNT(*) AS KEYS FROM RDB$INDICES I "
        "WHERE I.RDB$RELATION_NAME = :TABELA AND I.RDB$UNIQUE_FLAG = 1 AND COALESCE(I.RDB$INDEX_INACTIVE, 0) "
        "= 0 "
        "AND EXISTS (SELECT 1 FROM RDB$INDEX_SEGMENTS S WHERE S.RDB$INDEX_NAME = I.RDB$INDEX_NAME) "
        "AND NOT EXISTS (SELECT 1 FROM RDB$INDEX_SEGMENTS S WHERE S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
        "AND TRIM(S.RDB$FIELD_NAME) NOT IN (%1))")
                     .arg(compared.join(QStringLiteral(", ")))};
    query.ParamByName(QStringLiteral("TABELA")).SetAsString(kPrescriptionTable);
    query.Open();
    return query.FieldByName(QStringLiteral("KEYS")).AsInteger() > 0;
}

class RestoreCapture::Delete {
public:
    Delete(TIBDatabase* db, const QStringList& statement)
        : query(db), PNUMRECEITA(query.ParamByName(QStringLiteral("PNUMRECEITA"))),
          PCODCLIENTE(query.ParamByName(QStringLiteral("PCODCLIENTE"))),
          PCODMEDICO(query.ParamByName(QStringLiteral("PCODMEDICO"))),
          PDATARECEITA(query.ParamByName(QStringLiteral("PDATARECEITA"))),
          PTRATAMENTO(query.ParamByName(QStringLiteral("PTRATAMENTO")))
    {
        query.SQL = statement;
    }

    TIBQuery query;
    TIBParam& PNUMRECEITA;
    TIBParam& PCODCLIENTE;
    TIBParam& PCODMEDICO;
    TIBParam& PDATARECEITA;
    TIBParam& PTRATAMENTO;
};

RestoreCapture::RestoreCapture(TIBDatabase& db, const QString& finalPath, const RestoreIdentity& identity)
    : file_(finalPath, prescriptionColumns(db), identity), singleRow_(deleteMatchesOneRowAtMost(db)),
      statement_(captureDeleteStatement(file_.columns(), singleRow_))
{
    row_.reserve(file_.columns().size());
}

RestoreCapture::~RestoreCapture() = default;

int RestoreCapture::remove(TIBDatabase* db, const PrescriptionKey& key)
{
    if (!delete_ || delete_->query.Database() != db)
        delete_ = std::make_unique<Delete>(db, statement_);
    Delete& d = *delete_;
    d.PNUMRECEITA.SetAsInteger(key.vNumReceita);
    d.PCODCLIENTE.SetAsString(key.vCodCliente);
    d.PCODMEDICO.SetAsString(key.vCodMedico);
    d.PDATARECEITA.SetAsDate(key.vDataReceita);
    d.PTRATAMENTO.SetAsString(key.vTratamento);
    if (singleRow_) {
        d.query.ExecSQL();
        if (d.query.RowsAffected() == 0)
            return 0;
        writeCurrentRow();
        return 1;
    }
    int deleted = 0;
    for (d.query.Open(); !d.query.Eof(); d.query.Next()) {
        writeCurrentRow();
        ++deleted;
    }
    d.query.Close();
    return deleted;
}

void RestoreCapture::writeCurrentRow()
{
    const int width = int(file_.columns().size());
    row_.clear();
    for (int i = 0; i < width; ++i)
        row_.append(delete_->query.FieldValue(i));
    file_.write(row_);
}
