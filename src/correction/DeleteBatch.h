#pragma once

#include "correction/PrescriptionKey.h"
#include "correction/RestoreFile.h"
#include "platform/db/IBQuery.h"

#include <QByteArray>
#include <QStringList>
#include <vector>

class TIBDatabase;

// The run's deletes of many records in one execution: an EXECUTE BLOCK that takes the five
// values of each record as parameters typed like the compared columns and runs, record after
// record, the same five-condition delete as the record-by-record statement. Through a server
// this is one round trip for a whole batch instead of one per record.
//
// Slots the last batch of a run leaves empty are sent as NULLs: no equality holds with NULL,
// so they delete nothing, and the run keeps a single prepared statement.

// With captured columns, the block returns each row it deletes (REGISTRO: the record's position
// in the batch, from 1, then the columns as the restore file takes them); without, one row with
// REMOVIDAS (rows deleted) and SEM_LINHA (records that deleted none).
QStringList batchDeleteStatement(int records, const QList<TableColumn>* captured);

// How many records one execution carries for a destination reached through a server or not,
// whose compared text columns hold textBytes bytes in all (Windows-1252: one byte a character),
// returning the deleted rows or not. See the definition for the limits.
int deleteBatchCapacity(bool throughServer, int textBytes, bool capturing);
// The declared lengths of the compared text columns, added up (0 when the table is missing).
int comparedTextBytes(TIBDatabase& db);

struct BatchOutcome {
    qint64 deletedRows = 0;
    qint64 unmatchedRecords = 0;
};

class DeleteBatch {
public:
    // restore: the file each deleted row goes to (null: none).
    DeleteBatch(TIBDatabase* db, int capacity, RestoreFile* restore = nullptr);

    int capacity() const { return capacity_; }
    bool empty() const { return pending_.empty(); }
    bool full() const { return int(pending_.size()) == capacity_; }
    // The records waiting, in the order they were added.
    const std::vector<PrescriptionKey>& pending() const { return pending_; }

    // Adds a record. Throws UnstorableTextError, adding nothing, when one of its texts holds a
    // character the destination cannot store (the plain delete would refuse it as well).
    void add(const PrescriptionKey& key);
    // Deletes the rows of every waiting record in one execution and forgets the records. When
    // it throws, the engine has undone the whole statement, nothing went to the restore file,
    // and the records still wait (for the caller to go through them one by one).
    BatchOutcome execute();
    void clear() { pending_.clear(); }

private:
    void bind();
    BatchOutcome executeCounting();
    BatchOutcome executeCapturing();

    int capacity_;
    RestoreFile* restore_;
    TIBQuery query_;
    // Per record: the five parameters in the order of the conditions.
    std::vector<TIBParam*> params_;
    std::vector<PrescriptionKey> pending_;
    QByteArray scratch_;
    std::vector<QVariantList> capturedRows_;
};
