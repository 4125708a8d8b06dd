#pragma once

// Puts the rows of a restore file back into CAB_RECEITAOFTALMOLOGICA: the database side of a
// replay. The file is read, not executed (readRestoreScript() accepts only the shape the run
// writes); here its columns and values are checked against the destination and the rows go in
// through one parameterised INSERT, in one transaction.

#include "correction/RestoreScript.h"

#include <QString>

class TIBDatabase;

struct RestoreOptions {
    // Check everything, restore nothing.
    bool simulate = false;
    // Restore into a database other than the one the file was made on (a copy, on purpose).
    bool allowOtherDatabase = false;
};

struct RestoreOutcome {
    qint64 rows = 0;  // restored, or that would be
    // A provisional file whose rows are all still in the table: its run never committed.
    bool runNotCommitted = false;
};

// Replays the file in one transaction of db's default transaction: all rows go back and are
// committed, or nothing does: rolled back, and an Exception says why ("Nada foi restaurado"):
// a file made on another database, a row already in the table (same key columns), an engine
// error (with the file's line). A simulation rolls back in every case.
RestoreOutcome replayRestoreFile(const QString& path, TIBDatabase& db, const RestoreOptions& options = {});

// The checks of a replay (rows already in the table included) in db's current transaction,
// changing nothing and ending nothing. Throws as the replay would.
RestoreOutcome checkRestoreScript(const RestoreScript& script, const QString& path, TIBDatabase& db);

// The message of a provisional file whose run never committed.
inline const QString kNadaARestaurar
    = QStringLiteral("nada a restaurar: a correção deste arquivo não foi gravada");
