#pragma once

#include "platform/ui/Progress.h"

#include <QElapsedTimer>
#include <QTextStream>

// The counter line and the gauge of a run on a text stream: one redrawn bar when the stream is
// a terminal, a plain line per percent otherwise. Redraws at most every 50 ms, so that a fast
// run is not slowed by its output; the last step and the last caption before finish() are
// always drawn, so a run that stops shows the record it stopped at.
class TerminalProgress : public TGauge, public TLabel {
public:
    TerminalProgress(QTextStream& stream, bool terminal);

    // Draws what the throttle held back (ShowProgressNow): the record a run stopped at.
    void showNow();
    // showNow(), then ends the redrawn bar: cleared after a finished run (whose caption is
    // empty), kept on its own line after one that stopped. Call before anything else is
    // written where the bar is.
    void finish();

protected:
    void changed() override;

private:
    void draw(bool everyCaption);

    QTextStream& stream_;
    bool terminal_;
    bool drawn_ = false;
    bool held_ = false;
    int lastPercent_ = -1;
    QString lastCaption_;
    QElapsedTimer timer_;
};
