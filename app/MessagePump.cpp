/*
 * Keeps one pump for the whole process. install() makes processMessages() and flush() the handlers
 * of the progress module's requests, and uninstall() sets them back to empty handlers.
 * processMessages() processes events only when flushSoon_ is set or a frame interval has passed
 * since the last processing, and it emits aboutToProcess just before.
 */
#include "MessagePump.h"

#include "platform/ui/Progress.h"

#include <QCoreApplication>

MessagePump& MessagePump::instance()
{
    static MessagePump pump;
    return pump;
}

void MessagePump::install()
{
    installed_ = true;
    // Together with the invalidated timer, this makes the first call after install process at
    // once.
    flushSoon_ = true;
    sinceProcessed_.invalidate();
    setProcessMessagesHandler([this] { processMessages(); });
    setShowProgressNowHandler([this] { flush(); });
}

void MessagePump::flush()
{
    flushSoon_ = true;
    processMessages();
}

void MessagePump::uninstall()
{
    setProcessMessagesHandler({});
    setShowProgressNowHandler({});
    installed_ = false;
}

bool MessagePump::frameHasPassed() const
{
    return !sinceProcessed_.isValid() || sinceProcessed_.elapsed() >= frameIntervalMs_;
}

bool MessagePump::drawsAtOnce() const { return !installed_ || flushSoon_ || frameHasPassed(); }

void MessagePump::processMessages()
{
    if (!flushSoon_ && !frameHasPassed())
        return;
    flushSoon_ = false;
    emit aboutToProcess();
    QCoreApplication::processEvents();
    sinceProcessed_.start();
}
