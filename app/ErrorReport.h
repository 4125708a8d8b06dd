#pragma once

#include <exception>
#include <utility>

// The default error report: an error that leaves an event handler is shown in an error box
// with its message, and the program goes on. Qt lets an exception out of a slot terminate the
// program, so every handler of the window runs inside guarded().
void reportError(const std::exception& error);
void reportUnknownError();

template <typename Handler> void guarded(Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        reportError(error);
    } catch (...) {
        reportUnknownError();
    }
}
