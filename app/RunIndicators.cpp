/*
 * Both indicators draw a changed value at once when it must show or when the pump does not
 * throttle; otherwise they only mark it held. The pump's aboutToProcess signal then draws any held
 * value just before events are processed.
 */
#include "RunIndicators.h"

#include "MessagePump.h"

TProgressGauge::TProgressGauge(QWidget* parent) : QProgressBar(parent)
{
    setOrientation(Qt::Horizontal);
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setFormat(QStringLiteral("%p%"));
    setAlignment(Qt::AlignCenter);
    connect(&MessagePump::instance(), &MessagePump::aboutToProcess, this, [this] {
        if (held_)
            draw();
    });
}

void TProgressGauge::changed()
{
    MessagePump& pump = MessagePump::instance();
    // The start and the end of a run, and its last record, are always drawn.
    if (Progress() == 0 || Progress() + 1 >= MaxValue()) {
        // Makes the pump's next call process at once, so this value reaches the screen. For
        // example, with MaxValue 50, a Progress of 49 counts as the last record.
        pump.flushSoon();
        draw();
    } else if (pump.drawsAtOnce()) {
        draw();
    } else {
        held_ = true;
    }
}

void TProgressGauge::draw()
{
    held_ = false;
    setValue(PercentDone());
}

TInfoLabel::TInfoLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    connect(&MessagePump::instance(), &MessagePump::aboutToProcess, this, [this] {
        if (held_)
            draw();
    });
}

void TInfoLabel::changed()
{
    if (captionIsEmpty() || MessagePump::instance().drawsAtOnce())
        draw();
    else
        held_ = true;
}

void TInfoLabel::draw()
{
    held_ = false;
    setText(Caption());
    adjustSize();
}
