#pragma once

// The folder of restore files between runs: settling what a run that died after its commit
// left under a provisional name, retention, and the listing.

#include "correction/RestoreFile.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TIBDatabase;

// Days a restore file is kept (settings key restauracao/dias, default 90; 0 keeps them all).
int restoreRetentionDays();

// Removes the restore files (final names only) last written more than days before now.
// Returns how many it removed; days <= 0 removes none.
int removeExpiredRestoreFiles(const QString& folder, int days, const QDateTime& now);

// The provisional files of folder made on db's database that no live run holds, each settled
// from the database: an incomplete one (its run never reached the commit) and a complete one
// whose rows are all still in the table are removed; a complete one whose rows are all gone
// (its run committed) gets its final name. Anything else is left where it is. Works in db's
// current transaction without ending it. Returns one line per file saying what was done.
QStringList settleProvisionalFiles(const QString& folder, TIBDatabase& db);

struct RestoreFileEntry {
    QString path;
    RestoreIdentity identity;
    QDateTime written;
    bool provisional = false;
};
// The folder's restore files, oldest first.
QList<RestoreFileEntry> restoreFiles(const QString& folder);
// One line of the listing: date, store, rows and the file's absolute path, bytes from the file
// escaped.
QString describeRestoreFile(const RestoreFileEntry& entry);
