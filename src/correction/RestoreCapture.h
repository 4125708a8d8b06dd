#pragma once

#include "correction/PrescriptionKey.h"
#include "correction/PrescriptionTable.h"
#include "correction/RestoreFile.h"

#include <QStringList>
#include <memory>

class TIBDatabase;
class TIBQuery;

// Every column is returned in its own type, and written to the file from the engine's message.
// The expression that yields the column as it is returned.
QString capturedExpression(const TableColumn& column);
// The declaration of a block's output that receives it.
QString capturedOutputDeclaration(const TableColumn& column, const QString& output);

// The statement that deletes the rows of one record, with the same five conditions and
// parameters as the run's plain delete, and returns each deleted row with all its columns.
// When a unique key of the table lies within the five compared columns, at most one row can
// match and Firebird 3's DELETE ... RETURNING (a singleton) does it in one execution; otherwise
// a selectable block deletes through a cursor.
QStringList captureDeleteStatement(const QList<TableColumn>& columns, bool singleRow);
// A run's deletes with their rows kept: each deleted row goes to the restore file.
class RestoreCapture {
public:
    // Reads the table's columns and keys (in the run's transaction) and opens the restore file
    // at finalPath with identity in its header.
    RestoreCapture(TIBDatabase& db, const QString& finalPath, const RestoreIdentity& identity = {});
    ~RestoreCapture();

    // Deletes the rows matching one record, as the plain delete would, writing each to the
    // file; returns how many it deleted.
    int remove(TIBDatabase* db, const PrescriptionKey& key);

    RestoreFile& file() { return file_; }
    // Whether the table has array columns, which no block can carry: the run deletes record by record.
    bool carriesArrays() const;

private:
    class Delete;
    class RowKeyDelete;
    int removeByRowKey(TIBDatabase* db, const PrescriptionKey& key);

    RestoreFile file_;
    bool singleRow_;
    // Rows that a record may match several of, with arrays: found first, deleted one by one.
    bool byRowKey_;
    QStringList statement_;
    // One statement for the whole run, its parameters resolved once.
    std::unique_ptr<Delete> delete_;
    std::unique_ptr<RowKeyDelete> rowKeyDelete_;
    int comparedColumn_ = 0;
};
