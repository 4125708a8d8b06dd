#pragma once

#include "correction/PackedKeys.h"
#include "correction/PrescriptionKey.h"
#include "correction/PrescriptionTable.h"
#include "correction/RestoreFile.h"
#include "platform/db/IBQuery.h"

#include <QByteArray>
#include <QStringList>
#include <vector>

class TIBDatabase;

// The run's deletes of many records in one execution: a selectable EXECUTE BLOCK that takes the
// keys of its records (as parameters typed like the compared columns, or packed into one text
// through a server; see BatchForm) and runs, record after record, the same delete as the
// record-by-record statement. Through a server this is one round trip for a whole batch instead
// of one per record.
//
// The block returns a row before its first record (a failure before it is the statement's) and
// one with its totals at the end: the records done, the rows they deleted and how many of them
// matched none. When a record fails, its own work is undone and the totals of the records before
// it come as a row ahead of the server's error, which is re-raised as it came (the message then
// also names the block line of the re-raise): so the client knows which record failed, without a
// row for every record done. A slot the last batch leaves empty has a NULL date, which no record
// has, and is skipped without touching the table.
//
// With captured columns, every deleted row also comes back (ROWS_DELETED NULL, then the columns as
// the restore file takes them) right after it is deleted.
QStringList batchDeleteStatement(int records, const QList<TableColumn>* captured);
// The same block for keys packed into one text (PackedKeys): it takes the text and the number of
// records in it, and runs the same body for each record in turn, with the same rows returned.
QStringList packedBatchDeleteStatement(const QList<TableColumn>* captured);

// How the keys of a batch travel: as parameters typed like the compared columns (five a
// record), or packed into one text. Through a server the packed text costs the server far less
// to take; embedded, walking the text costs more than the typed parameters.
enum class BatchForm { Typed, Packed };
BatchForm batchFormFor(const TIBDatabase& db);

// How many records one execution carries for a destination reached through a server or not,
// whose compared text columns hold textBytes bytes in all (Windows-1252: one byte a character),
// returning the deleted rows or not. See the definition for the limits.
int deleteBatchCapacity(bool throughServer, int textBytes, bool capturing);
// The most records one execution can carry there (a size asked for keeps within it).
int deleteBatchLimit(bool throughServer, int textBytes, bool capturing);
// The most records one typed block can carry: the engine's limits.
int typedBatchLimit(int textBytes, bool capturing);

// How an execution that did not throw ended.
enum class BatchEnd {
    Done,
    // A record has a value the packed text cannot carry (a date that is no day): nothing was
    // sent, the records still wait, and are to go some other way.
    Unpackable,
};

// What one execution of a batch did. After execute() threw, lastOutcome() tells how far it got.
struct BatchOutcome {
    BatchEnd end = BatchEnd::Done;
    qint64 deletedRows = 0;
    qint64 unmatchedRecords = 0;
    // Whether the block began its records: when it did not, the statement was refused as a
    // whole (not prepared, or its parameters not taken) and none of its records ran.
    bool started = false;
    // Records done, from the first; when execute() threw after the start, the next one failed.
    int doneRecords = 0;
};

class DeleteBatch {
public:
    // restore: the file each deleted row goes to (null: none). The keys travel in the form the
    // destination suits (batchFormFor) unless a form is given.
    DeleteBatch(TIBDatabase* db, int capacity, RestoreFile* restore = nullptr);
    DeleteBatch(TIBDatabase* db, int capacity, RestoreFile* restore, BatchForm form);

    int capacity() const { return capacity_; }
    BatchForm form() const { return form_; }
    bool empty() const { return pending_.empty(); }
    bool full() const;
    // The records waiting, in the order they were added.
    const std::vector<PrescriptionKey>& pending() const { return pending_; }

    // Adds a record. Throws UnstorableTextError, adding nothing, when one of its texts holds a
    // character the destination cannot store (the plain delete would refuse it as well).
    void add(const PrescriptionKey& key);
    // Deletes the rows of every waiting record in one execution and forgets the records, unless
    // the batch cannot be sent as it is (BatchEnd::Unpackable: nothing ran, the records still
    // wait). When it throws (the server's error), the records still wait and lastOutcome() tells
    // which of them were done; the rows they deleted are in the restore file already.
    BatchOutcome execute();
    const BatchOutcome& lastOutcome() const { return outcome_; }
    void clear();

private:
    void bind();
    void readRow();

    int capacity_;
    BatchForm form_;
    RestoreFile* restore_;
    TIBQuery query_;
    // Typed: one binding per slot, found by name once.
    std::vector<KeyBinding> slots_;
    // Packed: the waiting keys as the block takes them, and its two parameters.
    PackedKeys packed_;
    TIBParam* packedText_ = nullptr;
    TIBParam* packedCount_ = nullptr;
    std::vector<PrescriptionKey> pending_;
    BatchOutcome outcome_;
    QByteArray scratch_;
};
