#include "correction/DeleteBatch.h"

#include "correction/RestoreCapture.h"
#include "platform/Error.h"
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
QString slotGuard(const QString& suffix)
{
    return QStringLiteral("IF (:%1 IS NOT NULL) THEN")
        .arg(keyParameterName(keyColumn(KeyField::Date), suffix));
}

// What a record's body does with its key once it is in place (parameters or variables named with
// suffix): delete its rows and leave their number in N.
QString countingWork(const QString& suffix)
{
    return QStringLiteral("DELETE FROM %1 WHERE %2; N = ROW_COUNT;")
        .arg(kPrescriptionTable, deleteConditions(suffix));
}

// The parts of a capturing record's body that come from the captured columns.
struct CapturedParts {
    QString selected, into, clear;
};

// Each deleted row is returned right after its delete: the rows are the restore file's data.
QString capturingWork(const QString& suffix, const QString& cursor, const CapturedParts& parts)
{
    return QStringLiteral("FOR SELECT %1 FROM %2 WHERE %3 INTO %4 AS CURSOR %5 "
                          "DO BEGIN DELETE FROM %2 WHERE CURRENT OF %5; N = N + 1; SUSPEND; END")
        .arg(parts.selected, kPrescriptionTable, deleteConditions(suffix), parts.into, cursor);
}

// The one row that tells the client how far the block got: the records done (RECORDS_DONE), the
// rows they deleted and how many of them matched none. The captured columns go NULL, which the
// wire does not carry.
QString totalsRow(const CapturedParts& parts)
{
    return QStringLiteral("%1 ROWS_DELETED = DELETED_ROWS; UNMATCHED = UNMATCHED_RECORDS; SUSPEND;")
        .arg(parts.clear);
}

// A record: its work undoes itself when it fails (the handler's implicit savepoint), and the
// totals of the records before it reach the client ahead of the server's own error, re-raised as
// it came. So the client learns which record failed without a row for every record done.
QString record(const QString& prefix, const QString& work, const CapturedParts& parts)
{
    return QStringLiteral(
        "BEGIN %1 N = 0; %2 WHEN ANY DO BEGIN %3 EXCEPTION; END END "
        "RECORDS_DONE = RECORDS_DONE + 1; IF (N = 0) THEN UNMATCHED_RECORDS = UNMATCHED_RECORDS + 1; "
        "ELSE DELETED_ROWS = DELETED_ROWS + N;")
        .arg(prefix, work, totalsRow(parts));
}

// The block's outputs as a row holds them: the totals, then the captured columns (R1, R2 ...).
// ROWS_DELETED is NULL in a row that carries a deleted row, and never in a row of totals.
enum BlockOutput : int { kRecordsDone, kDeletedRows, kUnmatchedRecords, kFirstCaptured };
constexpr const char* kTotalsOutputs[kFirstCaptured] = {"RECORDS_DONE", "ROWS_DELETED", "UNMATCHED"};

// The block's outputs, and what a capturing body needs of the captured columns.
QString returnsClause(const QList<TableColumn>* captured, CapturedParts& parts)
{
    QStringList outputs;
    for (const char* total : kTotalsOutputs)
        outputs.append(QLatin1String(total) + QStringLiteral(" INTEGER"));
    QStringList selected, into, clear;
    for (qsizetype i = 0; captured && i < captured->size(); ++i) {
        const QString output = QStringLiteral("R%1").arg(i + 1);
        clear.append(output + QStringLiteral(" = NULL;"));
        outputs.append(capturedOutputDeclaration(captured->at(i), output));
        // A cursor's columns need names.
        selected.append(capturedExpression(captured->at(i)) + QStringLiteral(" AS ") + output);
        into.append(QLatin1Char(':') + output);
    }
    parts = {
        selected.join(QStringLiteral(", ")), into.join(QStringLiteral(", ")), clear.join(QLatin1Char(' '))};
    return QStringLiteral("RETURNS (%1)").arg(outputs.join(QStringLiteral(", ")));
}

QString totalsDeclarations()
{
    return QStringLiteral("DECLARE N INTEGER; DECLARE DELETED_ROWS INTEGER = 0; "
                          "DECLARE UNMATCHED_RECORDS INTEGER = 0;");
}

// The start: a failure before this row is the statement's, not a record's. A deleted row has
// ROWS_DELETED NULL; a row of totals never has.
QString startRow(bool capturing)
{
    return QStringLiteral("RECORDS_DONE = 0; ROWS_DELETED = 0; UNMATCHED = 0; SUSPEND;%1")
        .arg(capturing ? QStringLiteral(" ROWS_DELETED = NULL;") : QString());
}

}  // namespace

QStringList batchDeleteStatement(int records, const QList<TableColumn>* captured)
{
    QStringList text = {QStringLiteral("EXECUTE BLOCK (\n  %1)").arg(parameterDeclarations(records))};
    CapturedParts parts;
    text.append(returnsClause(captured, parts));
    text.append(QStringLiteral("AS %1 BEGIN").arg(totalsDeclarations()));
    text.append(startRow(captured != nullptr));
    for (int r = 1; r <= records; ++r) {
        const QString suffix = recordSuffix(r);
        const QString work
            = captured ? capturingWork(suffix, QStringLiteral("C%1").arg(r), parts) : countingWork(suffix);
        text.append(QStringLiteral("%1 BEGIN %2 END").arg(slotGuard(suffix), record(QString(), work, parts)));
    }
    text.append(totalsRow(parts));
    text.append(QStringLiteral("END"));
    return text;
}

QStringList packedBatchDeleteStatement(const QList<TableColumn>* captured)
{
    QStringList text = {QStringLiteral("EXECUTE BLOCK (KEYS VARCHAR(%1) CHARACTER SET WIN1252 = :KEYS, "
                                       "RECORDS INTEGER = :RECORDS)")
                            .arg(PackedKeys::kCapacity)};
    CapturedParts parts;
    text.append(returnsClause(captured, parts));
    text.append(QStringLiteral("AS %1 %2 BEGIN").arg(unpackedKeyDeclarations(), totalsDeclarations()));
    text.append(startRow(captured != nullptr));
    // A packed batch has no empty slot: every record has its date.
    const QString work
        = captured ? capturingWork(QString(), QStringLiteral("C"), parts) : countingWork(QString());
    text.append(QStringLiteral("WHILE (RECORDS_DONE < RECORDS) DO BEGIN %1 END")
                    .arg(record(unpackedKeyStatements(), work, parts)));
    text.append(totalsRow(parts));
    text.append(QStringLiteral("END"));
    return text;
}

BatchForm batchFormFor(const TIBDatabase& db)
{
    return db.throughServer() ? BatchForm::Packed : BatchForm::Typed;
}

// Limits of Firebird 3 that a block meets: at most 256 table contexts in one statement ("Too
// many Contexts of Relation/Procedure/Views"; a counting batch takes one a record, a capturing
// one two, a select and a delete); an input message, the block's parameters, of at most 64 KB;
// statements of up to 10 MB through the object interface. The block stays well inside them: at
// most 200 contexts and half of the message limit. Its prepare grows faster than the block
// (about 20 ms at 64 records, 90 ms at 200), and every parameter costs the engine about a
// microsecond an execution. Embedded, where no round trip is saved, a run goes record by record
// (blocks cost more instructions than single deletes); blocks of 32 to 64 records were the fastest
// of the block sizes, which comparisons still ask for.
int typedBatchLimit(int textBytes, bool capturing)
{
    constexpr int kContextBudget = 200;
    constexpr int kMessageBudget = 32 * 1024;
    const int contexts = kContextBudget / (capturing ? 2 : 1);
    // Integer and date with their null flags; each text with its length word and null flag,
    // plus alignment.
    const int recordBytes = 2 * (4 + 2) + textBytes + 3 * (2 + 2 + 1);
    return std::max(1, std::min(contexts, kMessageBudget / recordBytes));
}

// A packed block walks its records in a loop, so it has the table contexts of one record
// whatever their number; what bounds it is its text.
int packedBatchLimit() { return PackedKeys::kCapacity / PackedKeys::kLongestKey; }

int deleteBatchLimit(bool throughServer, int textBytes, bool capturing)
{
    return throughServer ? packedBatchLimit() : typedBatchLimit(textBytes, capturing);
}

int deleteBatchCapacity(bool throughServer, int textBytes, bool capturing)
{
    constexpr int kEmbeddedRecords = 64;
    return throughServer ? packedBatchLimit()
                         : std::min(typedBatchLimit(textBytes, capturing), kEmbeddedRecords);
}

DeleteBatch::DeleteBatch(TIBDatabase* db, int capacity, RestoreFile* restore)
    : DeleteBatch(db, capacity, restore, batchFormFor(*db))
{
}

DeleteBatch::DeleteBatch(TIBDatabase* db, int capacity, RestoreFile* restore, BatchForm form)
    : capacity_(std::max(capacity, 1)), form_(form), restore_(restore), query_(db)
{
    const QList<TableColumn>* captured = restore ? &restore->columns() : nullptr;
    query_.setRawRows(true);
    if (form_ == BatchForm::Packed) {
        query_.SQL = packedBatchDeleteStatement(captured);
        packedText_ = &query_.ParamByName(QStringLiteral("KEYS"));
        packedCount_ = &query_.ParamByName(QStringLiteral("RECORDS"));
    } else {
        query_.SQL = batchDeleteStatement(capacity_, captured);
        slots_.reserve(std::size_t(capacity_));
        for (int r = 1; r <= capacity_; ++r)
            slots_.emplace_back(query_, recordSuffix(r));
    }
    pending_.reserve(std::size_t(capacity_));
}

bool DeleteBatch::full() const
{
    return int(pending_.size()) == capacity_ || (form_ == BatchForm::Packed && !packed_.roomForAnother());
}

void DeleteBatch::clear()
{
    pending_.clear();
    packed_.clear();
}

void DeleteBatch::add(const PrescriptionKey& key)
{
    // Checked here, not when the batch is bound: one such record must not stop the others.
    for (const KeyField field : kKeyTextFields) {
        const QString& text = key.text(field);
        const qsizetype bad = SingleByteCodePage::windows1252().encode(text, scratch_);
        if (bad >= 0)
            unstorableText(text, bad);
    }
    pending_.push_back(key);
    if (form_ == BatchForm::Packed)
        packed_.append(key);
}

void DeleteBatch::bind()
{
    if (form_ == BatchForm::Packed) {
        packedText_->SetAsString(packed_.text());
        packedCount_->SetAsInteger(packed_.count());
        return;
    }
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
    // The typed parameters would refuse such a key before the block starts; the records then
    // go some other way, where a record's own delete says why.
    if (form_ == BatchForm::Packed && packed_.incomplete()) {
        outcome_.end = BatchEnd::Unpackable;
        return outcome_;
    }
    try {
        bind();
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
    clear();
    return outcome_;
}

void DeleteBatch::readRow()
{
    const TIBRawRow row = query_.rawRow();
    if (!row.isNull(kDeletedRows)) {
        // The start, or the totals at the end or ahead of a failing record's error.
        outcome_.started = true;
        outcome_.doneRecords = int(row.integer(kRecordsDone));
        outcome_.deletedRows = row.integer(kDeletedRows);
        outcome_.unmatchedRecords = row.integer(kUnmatchedRecords);
        return;
    }
    // A deleted row: gone for good once the block has gone past it.
    restore_->write(row, kFirstCaptured);
}
