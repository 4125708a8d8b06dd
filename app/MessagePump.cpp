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
    flushSoon_ = true;
    sinceProcessed_.invalidate();
    setProcessMessagesHandler([this] { processMessages(); });
}

void MessagePump::uninstall()
{
    setProcessMessagesHandler({});
    installed_ = false;
}

bool MessagePump::frameHasPassed() const
{
    return !sinceProcessed_.isValid() || sinceProcessed_.elapsed() >= frameIntervalMs_;
}

bool MessagePump::drawsAtOnce() const
{
    return !installed_ || flushSoon_ || frameHasPassed();
}

void MessagePump::processMessages()
{
    if (!flushSoon_ && !frameHasPassed())
        return;
    flushSoon_ = false;
    emit aboutToProcess();
    QCoreApplication::processEvents();
    sinceProcessed_.start();
}
