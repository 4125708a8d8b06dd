#pragma once

#include <QString>
#include <QtGlobal>

// How a correction run goes, as its front end asks for it.
struct CorrectionOptions {
    // Roll back at the end instead of committing: a rehearsal that changes nothing.
    bool simulate = false;
    // Folder of the restore file that keeps every deleted row; empty: none is written.
    QString restoreFolder;
};

// What a run did, for front ends that report it (the window does not).
struct CorrectionStatistics {
    qint64 deletedRows = 0;
    // The restore file of a committed run that deleted rows; empty otherwise.
    QString restoreFile;
};
