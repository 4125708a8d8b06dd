/*
 * Draws a run's progress on a text stream. The gauge's changed hook throttles redraws to one every
 * 50 ms and marks a skipped step as held. showNow draws a held step, and finish does so and then
 * ends the terminal bar. On a terminal, draw rewrites one bar built by progressLine; elsewhere it
 * writes one line per new percentage.
 */
#include "TerminalProgress.h"

#include <algorithm>

namespace {
constexpr std::chrono::milliseconds kRedrawInterval {50};
constexpr int kBarWidth = 30;
constexpr int kShortestBar = 10;
constexpr int kDefaultColumns = 80;
}  // namespace

QString progressLine(int percent, const QString& caption, int columns)
{
    // One column is kept free, so the cursor never reaches the edge.
    const int room = (columns > 0 ? columns : kDefaultColumns) - 1;
    const QString done = QString::number(percent).rightJustified(3) + QStringLiteral("%  ");
    const auto withBar = [&](const QString& text, int bar) {
        // For example, 42 percent on a 30-cell bar fills 42 × 30 / 100 = 12 cells by integer
        // division, leaving 18 spaces.
        const int filled = percent * bar / 100;
        return u'[' + QString(filled, u'#') + QString(bar - filled, u' ') + QStringLiteral("] ") + done
            + text;
    };
    // "[", "] " and the percentage around the bar.
    const int aroundBar = 3 + int(done.size());
    const qsizetype lastPart = caption.lastIndexOf(QStringLiteral(" - "));
    const QString shortCaption = lastPart < 0 ? caption : caption.mid(lastPart + 3);
    for (const QString& text : {caption, shortCaption}) {
        // For example, with 80 columns room is 79. A 60-character caption gives a bar of min(30,
        // 79 − 9 − 60) = 10, just enough. At 61 characters the short caption is tried instead.
        const int bar = std::min(kBarWidth, room - aroundBar - int(text.size()));
        if (bar >= kShortestBar)
            return withBar(text, bar);
    }
    // Neither caption leaves room for a 10-cell bar, so the percentage and short caption are cut
    // to room. std::max keeps a negative room at zero.
    return (done + shortCaption).left(std::max(room, 0));
}

TerminalProgress::TerminalProgress(QTextStream& stream, bool terminal, std::function<int()> columns)
    : stream_(stream), terminal_(terminal), columns_(std::move(columns))
{
}

void TerminalProgress::changed()
{
    // The last step, where progress equals a nonzero maximum, bypasses the throttle.
    const bool last = MaxValue() > 0 && Progress() == MaxValue();
    const auto now = std::chrono::steady_clock::now();
    if (!last && now - lastDraw_ < kRedrawInterval) {
        held_ = true;
        return;
    }
    lastDraw_ = now;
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
    if (Caption().isEmpty() || Progress() == 0)
        return;
    const int percent = PercentDone();
    if (terminal_) {
        // \r returns to the start of the line and ESC[K erases it, so each redraw replaces the
        // previous bar.
        stream_ << "\r\033[K" << progressLine(percent, Caption(), columns_ ? columns_() : 0);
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
