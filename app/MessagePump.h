#pragma once

#include <QElapsedTimer>
#include <QObject>

// The window's answer to "process pending messages" during a run. A run asks once per record,
// far more often than a screen can show a change, and each time would repaint the counter line
// and the gauge; so the pump processes the pending events at most once per frame interval and
// skips the other calls. The gauge and the label hold back their newest values until the pump
// processes (aboutToProcess), unless a value must show at once (see flushSoon).
class MessagePump : public QObject {
    Q_OBJECT
public:
    static constexpr int kFrameIntervalMs = 20;

    static MessagePump& instance();

    // Makes processMessages() the handler of ProcessMessages() (platform/ui/Progress.h).
    void install();
    void uninstall();
    bool installed() const { return installed_; }

    // Processes the pending events when a frame interval has passed since the last time, or
    // when flushSoon() asked for it; otherwise returns at once.
    void processMessages();
    // The next processMessages() processes whatever the time: the first and last records of a
    // run, and changes of the gauge's range, must be seen.
    void flushSoon() { flushSoon_ = true; }
    // Draws the held-back values and processes the pending events (paints) now: the handler of
    // showProgressNow().
    void flush();
    // Whether a value changed now would be drawn without waiting for the pump: always when the
    // pump is not installed, since nothing else would bring it up to date.
    bool drawsAtOnce() const;

    // The shortest time between two processings; kFrameIntervalMs unless a test changes it.
    void setFrameInterval(int milliseconds) { frameIntervalMs_ = milliseconds; }

signals:
    // The gauge and the label bring their held-back values to the screen.
    void aboutToProcess();

private:
    MessagePump() = default;

    bool frameHasPassed() const;

    QElapsedTimer sinceProcessed_;
    int frameIntervalMs_ = kFrameIntervalMs;
    bool installed_ = false;
    bool flushSoon_ = true;
};
