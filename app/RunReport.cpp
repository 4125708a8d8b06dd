#include "RunReport.h"

#include "correction/RunSummary.h"

RunReportBoxes::RunReportBoxes(const CorrectionStatistics& statistics, QString destination)
    : statistics_(statistics), destination_(std::move(destination)), previous_(installMessageBoxes(this))
{
}

RunReportBoxes::~RunReportBoxes() { installMessageBoxes(previous_); }

void RunReportBoxes::show(MessageKind kind, const QString& text)
{
    // The run shows one information box, after its commit, when the statistics are complete.
    if (kind == MessageKind::Information)
        next().show(kind, text + QStringLiteral("\n\n") + committedRunSummary(statistics_, destination_));
    else
        next().show(kind, text);
}
