#include "RunReport.h"

#include "correction/RunSummary.h"

RunReportBoxes::RunReportBoxes(const CorrectionStatistics& statistics, QString destination)
    : statistics_(statistics), destination_(std::move(destination)), previous_(installMessageBoxes(this))
{
}

RunReportBoxes::~RunReportBoxes() { installMessageBoxes(previous_); }

void RunReportBoxes::show(MessageKind kind, const QString& text)
{
    // A committed run shows one information box, when the statistics are complete; a stopped
    // run's information box has a failure beside it and nothing to add.
    if (kind != MessageKind::Information || statistics_.failure)
        next().show(kind, text);
    else if (runMatchedNothing(statistics_))
        next().show(MessageKind::Warning, matchedNothingReport(statistics_));
    else
        next().show(kind, text + QStringLiteral("\n\n") + committedRunSummary(statistics_, destination_));
}
