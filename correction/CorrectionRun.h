#pragma once

#include <QtGlobal>

// How a correction run goes, as its front end asks for it.
struct CorrectionOptions {
    // Roll back at the end instead of committing: a rehearsal that changes nothing.
    bool simulate = false;
};

// What a run did, for front ends that report it (the window does not).
struct CorrectionStatistics {
    qint64 deletedRows = 0;
    // Records whose delete was skipped: a text of theirs holds a character the destination's
    // character set cannot store, so no stored row can equal it.
    qint64 skippedRecords = 0;
};
