#pragma once

// The folder of restore files between runs: settling what a run that died after its commit
// left under a provisional name, retention, and the listing. The folder is a setting and may be
// shared with anything, so nothing here touches a file it cannot prove is one of its own.

#include "correction/RestoreFile.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TIBDatabase;

// The longest retention restauracao/dias accepts: a hundred years, far from any date's limit.
inline constexpr int kMaxRestoreRetentionDays = 36500;

// What a file name in the folder is by its form alone: the run's "LOJA_2026-12-17_04-55-12"
// (with "_2", ... when taken) and one of the endings ".sql", ".sql.parcial", ".nao-gravado.sql".
enum class RestoreFileState { None, Final, Provisional, NotCommitted };
RestoreFileState restoreFileState(const QString& fileName);

// Removes the restore files last written more than days before now, each only when it is
// provably one: a name of that form, a regular file of this user with no other name, a header
// this program wrote, and for a provisional one no live run holding it. Nothing else in the
// folder is touched or counted. Returns how many it removed; days outside
// 1..kMaxRestoreRetentionDays removes none.
int removeExpiredRestoreFiles(const QString& folder, int days, const QDateTime& now);

// Settles the provisional files of folder that db's very database wrote (sameDatabase(): the
// server, the database file and its creation time) and no live run holds: an incomplete one (its
// run never reached the commit) is removed; a complete one whose rows are all gone (its run
// committed) gets its final name; a complete one whose rows are all still in the table is kept
// under a name that says its run did not commit. Anything else is left as it is. Works in db's
// current transaction without ending it. Returns one line per file saying what was done.
QStringList settleProvisionalFiles(const QString& folder, TIBDatabase& db);

struct RestoreFileEntry {
    QString path;
    RestoreIdentity identity;
    QDateTime written;
    RestoreFileState state = RestoreFileState::Final;
};
// The folder's restore files (by their names' form, regular files only), oldest first.
QList<RestoreFileEntry> restoreFiles(const QString& folder);
// One line of the listing: date, store, rows, the file's absolute path and its state, bytes from
// the file escaped.
QString describeRestoreFile(const RestoreFileEntry& entry);
