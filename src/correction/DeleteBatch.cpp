#include "correction/DeleteBatch.h"

#include "correction/RestoreCapture.h"
#include "platform/SingleByteCodePage.h"
#include "platform/db/IBDatabase.h"

#include <algorithm>

namespace {

// The suffix of a batch record's parameter names: "_1" for the first.
QString recordSuffix(int record) { return QLatin1Char('_') + QString::number(record); }

QString parameterDeclarations(int records)
{
    QStringList declarations;
    for (int r = 1; r <= records; ++r)
        declarations.append(deleteParameterDeclarations(recordSuffix(r)));
    return declarations.join(QStringLiteral(",\n  "));
}

// Every real record has a date (an empty one is 30 December 1899): an unused slot has none and
// does not reach the table, which without an index on the compared columns it would scan.
QString slotGuard(int record)
{
    const KeyColumn& date = keyColumns()[3];
    return QStringLiteral("IF (:%1 IS NOT NULL) THEN").arg(keyParameterName(date, recordSuffix(record)));
}

// Each record ends with a row: when a later record fails, the client knows which one.
QString countingRecord(int record)
{
    return QStringLiteral(
        "%1 BEGIN DELETE FROM %2 WHERE %3; REGISTRO = %4; REMOVIDAS = ROW_COUNT; SUSPEND; END")
        .arg(slotGuard(record), kPrescriptionTable, deleteConditions(recordSuffix(record)))
        .arg(record);
}

// Each deleted row is returned right after its delete, then the record's count with the columns
// NULL, which the wire does not carry.
QString capturingRecord(int record, const QString& selected, const QString& into, const QString& clear)
{
    return QStringLiteral(
        "%1 BEGIN REGISTRO = %2; N = 0; FOR SELECT %3 FROM %4 WHERE %5 INTO %6 AS CURSOR C%2 "
        "DO BEGIN DELETE FROM %4 WHERE CURRENT OF C%2; N = N + 1; SUSPEND; END "
        "IF (N > 0) THEN BEGIN %7 END REMOVIDAS = N; SUSPEND; REMOVIDAS = NULL; END")
        .arg(slotGuard(record))
        .arg(record)
        .arg(selected, kPrescriptionTable, deleteConditions(recordSuffix(record)), into, clear);
}

}  // namespace

QStringList batchDeleteStatement(int records, const QList<TableColumn>* captured)
{
    QStringList text = {QStringLiteral("EXECUTE BLOCK (\n  %1)").arg(parameterDeclarations(records))};
    QStringList outputs = {QStringLiteral("REGISTRO INTEGER"), QStringLiteral("REMOVIDAS INTEGER")};
    QStringList selected, into, clear;
    for (qsizetype i = 0; captured && i < captured->size(); ++i) {
        const QString output = QStringLiteral("R%1").arg(i + 1);
        clear.append(output + QStringLiteral(" = NULL;"));
        outputs.append(capturedOutputDeclaration(captured->at(i), output));
        // A cursor's columns need names.
        selected.append(capturedExpression(captured->at(i)) + QStringLiteral(" AS ") + output);
        into.append(QLatin1Char(':') + output);
    }
    text.append(QStringLiteral("RETURNS (%1)").arg(outputs.join(QStringLiteral(", "))));
    text.append(
        captured ? QStringLiteral("AS DECLARE VARIABLE N INTEGER; BEGIN") : QStringLiteral("AS BEGIN"));
    // The start: a failure before this row is the statement's, not a record's.
    text.append(QStringLiteral("REGISTRO = 0; REMOVIDAS = 0; SUSPEND;%1")
                    .arg(captured ? QStringLiteral(" REMOVIDAS = NULL;") : QString()));
    const QString selectedList = selected.join(QStringLiteral(", "));
    const QString intoList = into.join(QStringLiteral(", "));
    for (int r = 1; r <= records; ++r)
        text.append(captured ? capturingRecord(r, selectedList, intoList, clear.join(QLatin1Char(' ')))
                             : countingRecord(r));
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

DeleteBatch::DeleteBatch(TIBDatabase* db, int capacity, RestoreFile* restore)
    : capacity_(std::max(capacity, 1)), restore_(restore), query_(db)
{
    query_.SQL = batchDeleteStatement(capacity_, restore ? &restore->columns() : nullptr);
    query_.SetRawRows(true);
    slots_.reserve(std::size_t(capacity_));
    for (int r = 1; r <= capacity_; ++r)
        slots_.emplace_back(query_, recordSuffix(r));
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
    for (std::size_t r = 0; r < slots_.size(); ++r) {
        if (r < pending_.size())
            slots_[r].bind(pending_[r]);
        else
            slots_[r].clear();
    }
}

BatchOutcome DeleteBatch::execute()
{
    outcome_ = {};
    if (pending_.empty())
        return outcome_;
    bind();
    try {
        for (query_.Open(); !query_.Eof(); query_.Next())
            readRow();
    } catch (...) {
        try {
            query_.Close();
        } catch (...) {
            // The block's own error is the one to report.
        }
        throw;
    }
    query_.Close();
    pending_.clear();
    return outcome_;
}

void DeleteBatch::readRow()
{
    const TIBRawRow row = query_.RawRow();
    const qint64 record = row.integer(0);
    if (record == 0) {
        outcome_.started = true;
        return;
    }
    if (!row.isNull(1)) {
        const qint64 rows = row.integer(1);
        outcome_.deletedRows += rows;
        outcome_.unmatchedRecords += rows == 0 ? 1 : 0;
        outcome_.doneRecords = int(record);
        return;
    }
    // A deleted row: gone for good once the block has gone past it.
    restore_->write(row, 2);
}
