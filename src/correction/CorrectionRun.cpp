/*
 * Turns the two environment texts into comparison knobs: a positive whole number sets the records
 * per execution, and only "0" turns statement reuse off.
 */
#include "correction/CorrectionRun.h"

ComparisonKnobs comparisonKnobsFrom(const QByteArray& deleteBatch, const QByteArray& statementReuse)
{
    ComparisonKnobs knobs;
    bool ok = false;
    const int records = deleteBatch.trimmed().toInt(&ok);
    // " 12 " gives 12, while an empty, "abc" or "-3" text leaves 0, so the run chooses.
    if (ok && records > 0)
        knobs.recordsPerExecution = records;
    knobs.statementReuse = statementReuse.trimmed() != "0";
    return knobs;
}
