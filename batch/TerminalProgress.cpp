#include "TerminalProgress.h"

namespace {
constexpr int kRedrawIntervalMs = 50;
constexpr int kBarWidth = 30;
}  // namespace

TerminalProgress::TerminalProgress(QTextStream& stream, bool terminal) : stream_(stream), terminal_(terminal)
{
    timer_.start();
}

void TerminalProgress::changed()
{
    const bool last = MaxValue() > 0 && Progress() == MaxValue();
    if (!last && timer_.elapsed() < kRedrawIntervalMs) {
        held_ = true;
        return;
    }
    timer_.restart();
    held_ = false;
    draw(false);
}

void TerminalProgress::showNow()
{
    if (!held_)
        return;
    held_ = false;
    draw(true);
}

void TerminalProgress::draw(bool everyCaption)
{
    if (Caption().isEmpty())
        return;
    const int percent = PercentDone();
    if (terminal_) {
        const int filled = percent * kBarWidth / 100;
        stream_ << "\r\033[K[" << QString(filled, u'#') << QString(kBarWidth - filled, u' ') << "] "
                << percent << "%  " << Caption();
        drawn_ = true;
    } else if (percent != lastPercent_ || (everyCaption && Caption() != lastCaption_)) {
        stream_ << Caption() << " (" << percent << "%)\n";
    } else {
        return;
    }
    lastPercent_ = percent;
    lastCaption_ = Caption();
    stream_.flush();
}

void TerminalProgress::finish()
{
    showNow();
    if (!terminal_ || !drawn_)
        return;
    // A run that stopped keeps its counter line on the screen; a finished run has cleared it.
    stream_ << (Caption().isEmpty() ? "\r\033[K" : "\n");
    stream_.flush();
    drawn_ = false;
}
