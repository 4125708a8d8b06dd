#pragma once

#include "correction/CorrectionRun.h"

#include <QString>

// What a finished run did, in the words both front ends use.

// A run that found orphans and removed nothing: every one of them matched no prescription, so
// the store was corrected already, or the source folder and the destination are of different
// stores. Not a failure, but not a correction either; the front ends say so apart.
bool nothingMatched(const CorrectionStatistics& statistics);

// The warning for orphans whose delete matched no row, with its likely causes; empty when every
// orphan matched.
QString unmatchedOrphansWarning(const CorrectionStatistics& statistics);

// The lines after a committed run's success message: orphans found, prescriptions removed (or
// that none was), orphans that matched none with the warning, and where the restore file is
// with the command that undoes the run. destination: the database as the run opened it.
QString committedRunSummary(const CorrectionStatistics& statistics, const QString& destination);
