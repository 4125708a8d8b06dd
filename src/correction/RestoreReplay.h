#pragma once

// Puts the rows of a restore file back into CAB_RECEITAOFTALMOLOGICA. The file is read, not
// executed: only the shape the run writes is accepted ("SET NAMES WIN1252;", INSERTs into
// that table with literal values, "COMMIT;"), and the rows go in through one parameterised
// INSERT.

#include "correction/RestoreFile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TIBDatabase;

// One value as the file writes it.
struct ScriptValue {
    enum class Form { Null, String, Number, Date, Time, Timestamp, Boolean, Binary, Array };
    Form form = Form::Null;
    // The string's content (quotes undoubled), the number's digits, TRUE/FALSE, a binary
    // value's hex digits (its pieces joined).
    QString text;
    // An array: each dimension's subscripts (none: a NULL array) and its elements row by row.
    QList<QPair<int, int>> bounds {};
    std::vector<ScriptValue> elements {};
    bool operator==(const ScriptValue&) const = default;
};

struct RestoreScript {
    RestoreIdentity identity;
    // Under its provisional name: whether its run committed is for the database to tell.
    bool provisional = false;
    QStringList columns;
    QList<QList<ScriptValue>> rows;
    QList<int> lines;  // the file line of each row's INSERT
};

// No restore file comes near this size; anything larger is refused before it is read.
inline constexpr qint64 kMaxRestoreFileSize = qint64(1) << 30;

// Reads a restore file. Throws Exception (in Portuguese, naming the file and line) for a file
// that is not a regular file (a FIFO, a device, a symlink), is too large, does not match its
// checksums, lacks its final COMMIT or has anything but the run's own shape.
RestoreScript readRestoreScript(const QString& path);

// Only the header of a file (empty identity when it has none), for listings.
RestoreIdentity readRestoreIdentity(const QString& path);
// The identity of a regular file whose header this program wrote (its first line, then the
// lines every version writes, in order, up to the first statement); nothing for any other file.
std::optional<RestoreIdentity> readOwnRestoreHeader(const QString& path);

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
