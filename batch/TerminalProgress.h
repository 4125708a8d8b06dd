#pragma once

#include "platform/ui/Progress.h"

#include <QTextStream>

#include <chrono>
#include <functional>

// The counter line and the gauge of a run on a text stream: one redrawn bar when the stream is
// a terminal, a plain line per percent otherwise. Redraws at most every 50 ms, so that a fast
// run is not slowed by its output; the last step and the last caption before finish() are
// always drawn, so a run that stops shows the record it stopped at.
//
// Nothing is drawn before the first record is done: a run that fails at once (a user without
// rights, a row held elsewhere) shows its reason alone. On a terminal the bar fits the width
// the terminal has at each redraw, so it never wraps into a second line that the next redraw
// would leave behind.
class TerminalProgress : public TGauge, public TLabel {
public:
    // columns: the terminal's width now (0 when unknown).
    TerminalProgress(QTextStream& stream, bool terminal, std::function<int()> columns = {});

    // Draws what the throttle held back (showProgressNow): the record a run stopped at.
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
    std::function<int()> columns_;
    bool drawn_ = false;
    bool held_ = false;
    int lastPercent_ = -1;
    QString lastCaption_;
    // When the bar was last drawn; the clock is read at every step, so it is the cheapest one.
    std::chrono::steady_clock::time_point lastDraw_ = std::chrono::steady_clock::now();
};

// The redrawn line for a terminal of columns columns (0: unknown, taken as 80), in at most
// columns - 1 of them, so that the cursor never reaches the edge: "[####    ]  42%  caption",
// the bar shorter on narrower terminals, then only the caption's last part ("Registro 3 de
// 120"), then no bar, then the caption cut.
QString progressLine(int percent, const QString& caption, int columns);
