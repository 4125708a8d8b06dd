#include "correction/CorrectionRun.h"

#include "platform/db/IBDatabase.h"

void applyComparisonKnobs(
    CorrectionOptions& options, const QByteArray& deleteBatch, const QByteArray& statementReuse)
{
    bool ok = false;
    const int records = deleteBatch.trimmed().toInt(&ok);
    if (ok && records > 0)
        options.recordsPerExecution = records;
    TIBDatabase::setStatementReuseEnabled(statementReuse.trimmed() != "0");
}
