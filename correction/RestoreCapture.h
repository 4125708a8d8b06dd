#pragma once

#include "correction/PrescriptionKey.h"
#include "correction/RestoreFile.h"

#include <QStringList>
#include <memory>

class TIBDatabase;

// The statement that deletes the rows of one record, with the same five conditions and
// parameters as the run's plain delete, and returns each deleted row with all its columns
// (Firebird 3's DELETE ... RETURNING gives one row at most, so a selectable block deletes
// through a cursor). Exact numbers, dates, times and booleans come back as the engine prints
// them, which is exact; texts and floats in their own types.
QStringList captureDeleteStatement(const QList<TableColumn>& columns);

// A run's deletes with their rows kept: each deleted row goes to the restore file.
class RestoreCapture {
public:
    // Reads the table's columns (in the run's transaction) and opens the restore file at finalPath.
    RestoreCapture(TIBDatabase& db, const QString& finalPath);

    // Deletes the rows matching one record, as the plain delete would, writing each to the
    // file; returns how many it deleted.
    int remove(TIBDatabase* db, const PrescriptionKey& key);

    RestoreFile& file() { return file_; }

private:
    RestoreFile file_;
    QStringList statement_;
};
