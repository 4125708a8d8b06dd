#include "platform/SystemConsole.h"

#include "platform/windows/Win32.h"

#include <atomic>
#include <cstdio>

namespace os {

namespace {

    // 1: an event arrived; 2: the program asked. Console events come on a thread of their own.
    std::atomic<int> state {0};

    BOOL WINAPI onConsoleEvent(DWORD event)
    {
        switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The operator insists: the next handler, the system's, ends the process. Nothing was
            // committed, so the engine rolls the transaction back when the database is next opened.
            if (state.load() != 0)
                return FALSE;
            state = 1;
            return TRUE;
        default:
            return FALSE;
        }
    }

    DWORD standardHandle(StandardStream stream)
    {
        switch (stream) {
        case StandardStream::Input:
            return STD_INPUT_HANDLE;
        case StandardStream::Output:
            return STD_OUTPUT_HANDLE;
        case StandardStream::Error:
            return STD_ERROR_HANDLE;
        }
        return STD_INPUT_HANDLE;
    }

}  // namespace

void installInterruptionHandlers()
{
    // The handler added last is asked first: taken out and added again, ours comes before any
    // that a library added meanwhile.
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

Interruption interruption()
{
    switch (state.load()) {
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
    int none = 0;
    state.compare_exchange_strong(none, 2);
}

void resetInterruption() { state = 0; }

// A console event cannot be held back, only handled: ours is installed from the start, so one
// that arrives while the library starts is noted, and put first again at the end.
DeferredInterruptions::DeferredInterruptions() { installInterruptionHandlers(); }

DeferredInterruptions::~DeferredInterruptions() { installInterruptionHandlers(); }

bool isTerminal(StandardStream stream)
{
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(standardHandle(stream)), &mode) != 0;
}

std::optional<int> terminalWidth(StandardStream stream)
{
    const DWORD which = stream == StandardStream::Input ? STD_INPUT_HANDLE
        : stream == StandardStream::Output              ? STD_OUTPUT_HANDLE
                                                        : STD_ERROR_HANDLE;
    CONSOLE_SCREEN_BUFFER_INFO info {};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(which), &info))
        return std::nullopt;
    return int(info.srWindow.Right - info.srWindow.Left + 1);
}

std::string readLineWithoutEcho()
{
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    if (!::GetConsoleMode(input, &saved)) {
        // Redirected: the bytes as they come, UTF-8 by this program's convention.
        std::string line;
        for (int c; (c = std::getchar()) != EOF && c != '\n';)
            line += char(c);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }
    ::SetConsoleMode(input, (saved & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
    std::wstring line;
    for (;;) {
        wchar_t c = 0;
        DWORD got = 0;
        if (!::ReadConsoleW(input, &c, 1, &got, nullptr) || got == 0 || c == L'\n')
            break;
        if (c != L'\r')
            line += c;
    }
    ::SetConsoleMode(input, saved);
    std::fputs("\n", stderr);
    std::fflush(stderr);
    return win32::utf8(line);
}

}  // namespace os
