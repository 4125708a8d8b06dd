#pragma once

// For programs that link the window: the window's message pump installed for the guard's
// lifetime, with the frame interval given; the previous handler of ProcessMessages() and the
// standard interval come back when it goes.

#include "MessagePump.h"
#include "platform/ui/Progress.h"

#include <functional>

class ScopedMessagePump {
public:
    explicit ScopedMessagePump(int frameIntervalMs = MessagePump::kFrameIntervalMs)
        : saved_(setProcessMessagesHandler({}))
    {
        MessagePump::instance().setFrameInterval(frameIntervalMs);
        MessagePump::instance().install();
    }
    ~ScopedMessagePump()
    {
        MessagePump::instance().uninstall();
        MessagePump::instance().setFrameInterval(MessagePump::kFrameIntervalMs);
        setProcessMessagesHandler(std::move(saved_));
    }
    ScopedMessagePump(const ScopedMessagePump&) = delete;
    ScopedMessagePump& operator=(const ScopedMessagePump&) = delete;

    MessagePump& pump() const { return MessagePump::instance(); }

private:
    std::function<void()> saved_;
};
