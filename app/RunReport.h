#pragma once

#include "correction/CorrectionRun.h"
#include "platform/ui/MessageBoxes.h"

#include <QString>

// The boxes of one run in the window: the information box at its end goes on to tell what the
// run did (CorrectionStatistics), or becomes a warning when the run matched nothing. Installs
// itself for its lifetime over the boxes in use.
class RunReportBoxes : public MessageBoxes {
public:
    RunReportBoxes(const CorrectionStatistics& statistics, QString destination);
    ~RunReportBoxes() override;
    RunReportBoxes(const RunReportBoxes&) = delete;
    RunReportBoxes& operator=(const RunReportBoxes&) = delete;

    void show(MessageKind kind, const QString& text) override;
    bool confirm(const QString& text) override { return next().confirm(text); }

private:
    MessageBoxes& next() { return previous_ ? *previous_ : console_; }

    const CorrectionStatistics& statistics_;
    QString destination_;
    MessageBoxes* previous_;
    ConsoleMessageBoxes console_;
};
