#pragma once

// The console the program runs in: the operator's interruption (Ctrl+C, a termination request)
// and the terminal's echo and width. Standard C++ only; see SystemFiles.h.

#include <optional>
#include <string>

namespace os {

// Catches the operator's interruption (SIGINT and SIGTERM; on Windows the console's Ctrl+C,
// Ctrl+Break and close events). The first one is only noted; a second one ends the process
// at once. Safe to call more than once; a later call puts the program's handler ahead of any
// that a library installed meanwhile.
void installInterruptionHandlers();

enum class Interruption { None, Arrived, Requested };
// Arrived once an interruption came from the system, Requested once the program asked.
Interruption interruption();
// Asks as an interruption would, unless one already arrived.
void requestInterruption();
// Forgets an earlier interruption (for tests and a new run of the window).
void resetInterruption();

// Holds interruptions back while it lives (a client library that installs handlers of its own
// when it starts would swallow one), then installs the program's handlers and lets a held
// interruption through to them.
class DeferredInterruptions {
public:
    DeferredInterruptions();
    ~DeferredInterruptions();
    DeferredInterruptions(const DeferredInterruptions&) = delete;
    DeferredInterruptions& operator=(const DeferredInterruptions&) = delete;
};

enum class StandardStream { Input, Output, Error };
bool isTerminal(StandardStream stream);
// The columns of the terminal a standard stream writes to, none when it is not one.
std::optional<int> terminalWidth(StandardStream stream = StandardStream::Output);
// One line from standard input in UTF-8, without its end; the typed characters are not shown
// when it is a terminal (the echo comes back afterwards, with a newline on standard error).
std::string readLineWithoutEcho();

}  // namespace os
