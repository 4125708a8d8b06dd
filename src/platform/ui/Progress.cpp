/*
 * Holds the state behind a progress display: TGauge keeps a clamped position and TLabel a caption,
 * each calling the virtual changed() so a derived front end can redraw. A counted caption is kept
 * as its parts and joined into text only when Caption() reads it. Two process-wide handler slots,
 * empty until set, let a front end hook in repainting and forced display.
 */
#include "platform/ui/Progress.h"

#include <algorithm>
#include <utility>

void TGauge::SetMaxValue(int value)
{
    maxValue_ = std::max(0, value);
    // Lowering the maximum pulls the position down with it: max 50 with progress 80 leaves
    // progress 50.
    progress_ = std::min(progress_, maxValue_);
    changed();
}

void TGauge::SetProgress(int value)
{
    const int clamped = std::clamp(value, 0, maxValue_);
    // Equal values skip changed(): with max 100 and progress 100, SetProgress(150) clamps to 100
    // and draws nothing.
    if (clamped == progress_)
        return;
    progress_ = clamped;
    changed();
}

// Widened before multiplying so progress times 100 cannot overflow int; 1 of 3 gives 33.
int TGauge::PercentDone() const { return maxValue_ == 0 ? 0 : int(qint64(progress_) * 100 / maxValue_); }

namespace {
// The very same text (its data shared), not merely an equal one.
bool sharesText(const QString& a, const QString& b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}
}  // namespace

const QString& TLabel::Caption() const
{
    if (counted_) {
        counted_ = false;
        // Joined once per new counted caption; clearing the flag makes later reads return the
        // cached text.
        caption_ = prefix_ + QString::number(first_) + separator_ + QString::number(second_);
    }
    return caption_;
}

void TLabel::SetCaption(const QString& text)
{
    counted_ = false;
    caption_ = text;
    changed();
}

void TLabel::setCountedCaption(const QString& prefix, qint64 first, const QString& separator, qint64 second)
{
    counted_ = true;
    // A run hands in the same two texts for every record: kept, not copied again.
    if (!sharesText(prefix_, prefix))
        prefix_ = prefix;
    first_ = first;
    if (!sharesText(separator_, separator))
        separator_ = separator;
    second_ = second;
    changed();
}

namespace {
std::function<void()>& processMessagesHandler()
{
    static std::function<void()> handler;
    return handler;
}

std::function<void()>& showProgressNowHandler()
{
    static std::function<void()> handler;
    return handler;
}
}  // namespace

void ProcessMessages()
{
    if (auto& handler = processMessagesHandler())
        handler();
}

std::function<void()> setProcessMessagesHandler(std::function<void()> handler)
{
    // The replaced handler is returned so a caller can put it back when done.
    return std::exchange(processMessagesHandler(), std::move(handler));
}

void showProgressNow()
{
    if (auto& handler = showProgressNowHandler())
        handler();
}

std::function<void()> setShowProgressNowHandler(std::function<void()> handler)
{
    return std::exchange(showProgressNowHandler(), std::move(handler));
}
