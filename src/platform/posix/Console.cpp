/*
 * Tracks SIGINT and SIGTERM in a single flag that the rest of the program polls, so work can stop
 * between steps rather than end abruptly. The program can set the same flag itself with a
 * different value, so a request can be told apart from a signal. A second signal while the flag is
 * set ends the process by the default action. DeferredInterruptions blocks both signals for its
 * lifetime and installs the handlers as it ends. The file also answers terminal questions and
 * reads a line with echo turned off.
 */
#include "platform/SystemConsole.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace os {

namespace {

    // 1: a signal arrived; 2: the program asked.
    volatile std::sig_atomic_t state = 0;

    extern "C" void onInterruption(int signal)
    {
        if (state) {
            // The operator insists: end now. Nothing was committed, so the engine rolls the
            // transaction back when the database is next opened.
            std::signal(signal, SIG_DFL);
            // The default action is restored before the signal is raised again, so the process
            // ends as if no handler were installed and its exit status shows the signal.
            std::raise(signal);
            return;
        }
        state = 1;
    }

    sigset_t interruptionSignals()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        return set;
    }

    int descriptorOf(StandardStream stream)
    {
        switch (stream) {
        case StandardStream::Input:
            return STDIN_FILENO;
        case StandardStream::Output:
            return STDOUT_FILENO;
        case StandardStream::Error:
            return STDERR_FILENO;
        }
        return -1;
    }

}  // namespace

void installInterruptionHandlers()
{
    struct sigaction action { };
    action.sa_handler = onInterruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking read returns EINTR
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

Interruption interruption()
{
    switch (state) {
    case 1:
        return Interruption::Arrived;
    case 2:
        return Interruption::Requested;
    default:
        return Interruption::None;
    }
}

void requestInterruption()
{
    // A signal already recorded is not downgraded to a program request.
    if (!state)
        state = 2;
}

void resetInterruption() { state = 0; }

DeferredInterruptions::DeferredInterruptions()
{
    const sigset_t set = interruptionSignals();
    // Threads the library starts meanwhile inherit the mask, so the signal waits for this one.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

DeferredInterruptions::~DeferredInterruptions()
{
    // The handlers go in before the unblock, so a signal that waited while blocked is delivered to
    // onInterruption rather than to the default action.
    installInterruptionHandlers();
    const sigset_t set = interruptionSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool isTerminal(StandardStream stream) { return ::isatty(descriptorOf(stream)) == 1; }

std::optional<int> terminalWidth(StandardStream stream)
{
    const int descriptor = stream == StandardStream::Input ? STDIN_FILENO
        : stream == StandardStream::Output                 ? STDOUT_FILENO
                                                           : STDERR_FILENO;
    winsize size {};
    if (::ioctl(descriptor, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return std::nullopt;
    return int(size.ws_col);
}

std::string readLineWithoutEcho()
{
    termios saved {};
    // Echo is only changed when standard input is a terminal whose settings could be saved; piped
    // input is read as it comes.
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    for (int c; (c = std::getchar()) != EOF && c != '\n';)
        line += char(c);
    // A line ending in CR LF loses both characters; a bare CR elsewhere in the line stays.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The operator's Enter was not echoed, so a newline is written to keep the next output off
        // the prompt line.
        std::fputs("\n", stderr);
        std::fflush(stderr);
    }
    return line;
}

}  // namespace os
