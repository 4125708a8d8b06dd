#include "correction/DeleteBatch.h"

#include "correction/RestoreCapture.h"
#include "platform/SingleByteCodePage.h"
#include "platform/db/IBDatabase.h"

#include <algorithm>

namespace {

constexpr int kConditionCount = int(std::size(kDeleteConditions));

// The suffix of a batch record's parameter names: "_1" for the first.
QString recordSuffix(int record) { return QLatin1Char('_') + QString::number(record); }

QString parameterName(int condition, int record)
{
    return QLatin1String(kDeleteConditions[condition][1]) + recordSuffix(record);
}

QString conditionsOf(int record) { return deleteConditions(recordSuffix(record)); }

QString parameterDeclarations(int records)
{
    QStringList declarations;
    for (int r = 1; r <= records; ++r)
        declarations.append(deleteParameterDeclarations(recordSuffix(r)));
    return declarations.join(QStringLiteral(",\n  "));
}

QStringList countingBody(int records)
{
    QStringList body = {QStringLiteral("REMOVIDAS = 0; SEM_LINHA = 0;")};
    for (int r = 1; r <= records; ++r) {
        body.append(QStringLiteral("DELETE FROM %1 WHERE %2;").arg(kPrescriptionTable, conditionsOf(r)));
        body.append(QStringLiteral(
            "N = ROW_COUNT; REMOVIDAS = REMOVIDAS + N; IF (N = 0) THEN SEM_LINHA = SEM_LINHA + 1;"));
    }
    return body;
}

// First every row of every record is selected and returned, then the records are deleted: a
// selectable block keeps the work done before each SUSPEND when it fails later, so nothing may be
// deleted until the last row is out. Each delete must remove exactly the rows its record
// returned (two equal records in one batch would both return one row, which only the first
// deletes); when it does not, a conversion error fails the block, which undoes the deletes,
// and the run goes through the records one by one.
QStringList capturingBody(int records, const QList<TableColumn>& columns)
{
    QStringList selected, into;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        selected.append(capturedExpression(columns.at(i)));
        into.append(QStringLiteral(":R%1").arg(i + 1));
    }
    const QString selectedList = selected.join(QStringLiteral(", "));
    const QString intoList = into.join(QStringLiteral(", "));
    QStringList body;
    for (int r = 1; r <= records; ++r)
        body.append(
            QStringLiteral("REGISTRO = %1; S%1 = 0; FOR SELECT %2 FROM %3 WHERE %4 INTO %5 DO BEGIN S%1 = "
                           "S%1 + 1; SUSPEND; END")
                .arg(r)
                .arg(selectedList, kPrescriptionTable, conditionsOf(r), intoList));
    for (int r = 1; r <= records; ++r)
        body.append(
            QStringLiteral("DELETE FROM %1 WHERE %2; IF (ROW_COUNT <> S%3) THEN REGISTRO = CAST('lote "
                           "divergente' AS INTEGER);")
                .arg(kPrescriptionTable, conditionsOf(r))
                .arg(r));
    return body;
}

}  // namespace

QStringList batchDeleteStatement(int records, const QList<TableColumn>* captured)
{
    QStringList text = {QStringLiteral("EXECUTE BLOCK (\n  %1)").arg(parameterDeclarations(records))};
    if (captured) {
        QStringList outputs = {QStringLiteral("REGISTRO INTEGER")};
        for (qsizetype i = 0; i < captured->size(); ++i)
            outputs.append(capturedOutputDeclaration(captured->at(i), QStringLiteral("R%1").arg(i + 1)));
        text.append(QStringLiteral("RETURNS (%1)").arg(outputs.join(QStringLiteral(", "))));
        text.append(QStringLiteral("AS"));
        for (int r = 1; r <= records; ++r)
            text.append(QStringLiteral("DECLARE VARIABLE S%1 INTEGER;").arg(r));
        text.append(QStringLiteral("BEGIN"));
        text.append(capturingBody(records, *captured));
    } else {
        text.append(QStringLiteral("RETURNS (REMOVIDAS INTEGER, SEM_LINHA INTEGER)"));
        text.append(QStringLiteral("AS DECLARE VARIABLE N INTEGER; BEGIN"));
        text.append(countingBody(records));
        // Its one row, once every delete is done: a failure before it undoes the whole block.
        text.append(QStringLiteral("SUSPEND;"));
    }
    text.append(QStringLiteral("END"));
    return text;
}

// Limits of Firebird 3 that a block meets: at most 256 table contexts in one statement ("Too
// many Contexts of Relation/Procedure/Views"; a counting batch takes one a record, a capturing
// one two, a select and a delete); an input message, the block's parameters, of at most 64 KB;
// statements of up to 10 MB through the object interface. The block stays well inside them: at
// most 200 contexts and half of the message limit. Its prepare grows faster than the block
// (about 20 ms at 64 records, 90 ms at 200), and every parameter costs the engine about a
// microsecond an execution; embedded, where no round trip is saved, blocks of 32 to 64 records
// ran fastest, and through a server the larger block saves round trips.
int deleteBatchCapacity(bool throughServer, int textBytes, bool capturing)
{
    constexpr int kContextBudget = 200;
    constexpr int kMessageBudget = 32 * 1024;
    constexpr int kEmbeddedRecords = 64;
    const int contexts = kContextBudget / (capturing ? 2 : 1);
    // Integer and date with their null flags; each text with its length word and null flag,
    // plus alignment.
    const int recordBytes = 2 * (4 + 2) + textBytes + 3 * (2 + 2 + 1);
    const int limit = std::max(1, std::min(contexts, kMessageBudget / recordBytes));
    return throughServer ? limit : std::min(limit, kEmbeddedRecords);
}

int comparedTextBytes(TIBDatabase& db)
{
    TIBQuery query(&db);
    query.SQL = {QStringLiteral(
        "SELECT COALESCE(SUM(F.RDB$FIELD_LENGTH), 0) AS BYTES FROM RDB$RELATION_FIELDS RF "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE RF.RDB$RELATION_NAME = :TABELA AND TRIM(RF.RDB$FIELD_NAME) IN ('CODCLIENTE', 'CODMEDICO', "
        "'TRATAMENTO') AND F.RDB$FIELD_TYPE IN (14, 37)")};
    query.ParamByName(QStringLiteral("TABELA")).SetAsString(kPrescriptionTable);
    query.Open();
    return query.FieldByName(QStringLiteral("BYTES")).AsInteger();
}

DeleteBatch::DeleteBatch(TIBDatabase* db, int capacity, RestoreFile* restore)
    : capacity_(std::max(capacity, 1)), restore_(restore), query_(db)
{
    query_.SQL = batchDeleteStatement(capacity_, restore ? &restore->columns() : nullptr);
    params_.reserve(std::size_t(capacity_ * kConditionCount));
    for (int r = 1; r <= capacity_; ++r)
        for (int c = 0; c < kConditionCount; ++c)
            params_.push_back(&query_.ParamByName(parameterName(c, r)));
    pending_.reserve(std::size_t(capacity_));
}

void DeleteBatch::add(const PrescriptionKey& key)
{
    // Checked here, not when the batch is bound: one such record must not stop the others.
    for (const QString* text : {&key.vCodCliente, &key.vCodMedico, &key.vTratamento}) {
        const qsizetype bad = SingleByteCodePage::windows1252().encode(*text, scratch_);
        if (bad >= 0)
            unstorableText(*text, bad);
    }
    pending_.push_back(key);
}

void DeleteBatch::bind()
{
    for (std::size_t r = 0; r < std::size_t(capacity_); ++r) {
        TIBParam* const* p = &params_[r * kConditionCount];
        if (r >= pending_.size()) {
            for (int c = 0; c < kConditionCount; ++c)
                p[c]->Clear();
            continue;
        }
        const PrescriptionKey& key = pending_[r];
        p[0]->SetAsInteger(key.vNumReceita);
        p[1]->SetAsString(key.vCodCliente);
        p[2]->SetAsString(key.vCodMedico);
        p[3]->SetAsDate(key.vDataReceita);
        p[4]->SetAsString(key.vTratamento);
    }
}

BatchOutcome DeleteBatch::execute()
{
    if (pending_.empty())
        return {};
    bind();
    const BatchOutcome outcome = restore_ ? executeCapturing() : executeCounting();
    pending_.clear();
    return outcome;
}

BatchOutcome DeleteBatch::executeCounting()
{
    query_.ExecSQL();
    const qint64 padding = capacity_ - qint64(pending_.size());
    return {query_.FieldValue(0).toLongLong(), query_.FieldValue(1).toLongLong() - padding};
}

BatchOutcome DeleteBatch::executeCapturing()
{
    // The rows wait in memory until the block has run to its end: when it fails, they were not
    // deleted, and the file must not hold them.
    capturedRows_.clear();
    std::vector<bool> matched(pending_.size(), false);
    const int width = int(restore_->columns().size());
    for (query_.Open(); !query_.Eof(); query_.Next()) {
        const qint64 record = query_.FieldValue(0).toLongLong();
        if (record >= 1 && record <= qint64(matched.size()))
            matched[std::size_t(record - 1)] = true;
        QVariantList row;
        row.reserve(width);
        for (int i = 1; i <= width; ++i)
            row.append(query_.FieldValue(i));
        capturedRows_.push_back(std::move(row));
    }
    query_.Close();
    for (const QVariantList& row : capturedRows_)
        restore_->write(row);
    return {qint64(capturedRows_.size()), qint64(std::count(matched.begin(), matched.end(), false))};
}
