#pragma once

#include "correction/CorrectionRun.h"

#include <QString>

// What a finished run did, in the words both front ends use.

// The lines of a run's counts: "Registros órfãos encontrados na origem: N", "Registros órfãos
// sem linha correspondente no destino: N", "Registros ignorados (texto fora do Windows-1252): N".
QString orphansFoundLine(const CorrectionStatistics& statistics);
QString unmatchedOrphansLine(const CorrectionStatistics& statistics);
QString skippedRecordsLine(const CorrectionStatistics& statistics);

// A table's page and how it was chosen: "IBM850 (sem marca de página de código ...)".
QString codePageDescription(const TableCodePage& page);

// The warning for orphans whose delete matched no row, with its likely causes; empty when every
// orphan matched.
QString unmatchedOrphansWarning(const CorrectionStatistics& statistics);

// Whether the run found orphans in the source but removed no row of the destination: the store
// was corrected before, or the source and the destination are of different stores. Neither
// front end reports such a run as a correction.
bool runMatchedNothing(const CorrectionStatistics& statistics);

// The report of a run that matched nothing, its warning first: that nothing was removed and
// why that may be, then the counts.
QString matchedNothingReport(const CorrectionStatistics& statistics);

// The lines after a committed run's success message: orphans found, prescriptions removed (or
// that none was), orphans that matched none with the warning, and where the restore file is
// with the command that undoes the run. destination: the database as the run opened it. The
// command is one argument a line, joined by a trailing " \\", so that the lines pasted into a
// shell are one command however the box lays out its text.
QString committedRunSummary(const CorrectionStatistics& statistics, const QString& destination);
