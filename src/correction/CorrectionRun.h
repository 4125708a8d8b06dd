#pragma once

#include "platform/dbf/CodePage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <exception>

// Days a restore file is kept when the settings do not say.
inline constexpr int kDefaultRestoreRetentionDays = 90;

// How a correction run goes, as its front end asks for it.
struct CorrectionOptions {
    // Roll back at the end instead of committing: a rehearsal that changes nothing.
    bool simulate = false;
    // Folder of the restore file that keeps every deleted row; empty: none is written.
    QString restoreFolder;
    // Days a restore file of that folder is kept; 0 keeps them all.
    int restoreRetentionDays = kDefaultRestoreRetentionDays;
    // The code page of source tables without a mark; empty: chosen from each table's contents.
    QByteArray unmarkedCodePage = {};
    // Records whose deletes go to the destination in one execution: 1 is record by record;
    // 0 chooses: record by record embedded, blocks of deleteBatchCapacity through a server.
    int recordsPerExecution = 0;
};

// The knobs kept for comparisons, read once by each program's main from its environment and
// handed on: the library never reads the environment.
struct ComparisonKnobs {
    // Records per execution asked for (CorrectionOptions); 0: the run chooses.
    int recordsPerExecution = 0;
    // Whether prepared statements are reused (TIBDatabase::setStatementReuseEnabled).
    bool statementReuse = true;
};
// From RECEITAS_DELETE_BATCH and RECEITAS_STATEMENT_REUSE (empty when unset): a whole number
// above 0 for the first asks for that many records per execution; "0" for the second turns the
// reuse off.
ComparisonKnobs comparisonKnobsFrom(const QByteArray& deleteBatch, const QByteArray& statementReuse);

// What a run did, for front ends that report it (the window does not).
struct CorrectionStatistics {
    qint64 deletedRows = 0;
    // The restore file of a committed run that deleted rows; empty otherwise.
    QString restoreFile;
    // Orphan records found in the source, and those of them whose delete matched no row: many
    // unmatched orphans mean the source and the destination disagree (wrong folder, wrong
    // code page), even though the run succeeded.
    qint64 orphanRecords = 0;
    qint64 unmatchedOrphans = 0;
    // The orphan records the source holds, known once the source has been read (-1 before): a
    // run that stops early has gone through orphanRecords of them.
    qint64 sourceOrphans = -1;
    // The code page each source table was read in, and why.
    QList<TableCodePage> sourceCodePages;
    // Records whose delete was skipped: a text of theirs holds a character the destination's
    // character set cannot store, so no stored row can equal it.
    qint64 skippedRecords = 0;
    // Delete statements sent to the destination: through a server, a round trip each.
    qint64 deleteExecutions = 0;
    // The destination was reached through a server (deleteExecutions then counts round trips).
    bool throughServer = false;
    // The error a failed run reported and handled, for front ends that branch on its kind.
    std::exception_ptr failure;
};
