#pragma once

// Puts the rows of a restore file back into CAB_RECEITAOFTALMOLOGICA. The file is read, not
// executed: only the shape the run writes is accepted ("SET NAMES WIN1252;", INSERTs into
// that table with literal values, "COMMIT;"), and the rows go in through one parameterised
// INSERT.

#include <QList>
#include <QString>
#include <QStringList>

class TIBDatabase;

// One value as the file writes it.
struct ScriptValue {
    enum class Form { Null, String, Number, Date, Time, Timestamp, Boolean };
    Form form = Form::Null;
    QString text;  // the string's content (quotes undoubled), the number's digits, TRUE/FALSE
    bool operator==(const ScriptValue&) const = default;
};

struct RestoreScript {
    QStringList columns;
    QList<QList<ScriptValue>> rows;
    QList<int> lines;  // the file line of each row's INSERT
};

// Reads a restore file. Throws Exception (in Portuguese, naming the file and line) for
// anything but the run's own shape, for a file without its final COMMIT and for a file still
// under its provisional name.
RestoreScript readRestoreScript(const QString& path);

// Replays the file in one transaction of db's default transaction: all rows go back and are
// committed, or, when a row is already in the table (same key columns), or anything fails,
// nothing does: rolled back, and an Exception says why. Returns the rows restored.
qint64 replayRestoreFile(const QString& path, TIBDatabase& db);
