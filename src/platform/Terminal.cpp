#include "platform/Terminal.h"

#include <QTextStream>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

bool isTerminal(StandardStream stream)
{
    switch (stream) {
    case StandardStream::Input:
        return isatty(STDIN_FILENO);
    case StandardStream::Output:
        return isatty(STDOUT_FILENO);
    case StandardStream::Error:
        return isatty(STDERR_FILENO);
    }
    return false;
}

int terminalColumns(StandardStream stream)
{
    const int descriptor = stream == StandardStream::Input ? STDIN_FILENO
        : stream == StandardStream::Output                 ? STDOUT_FILENO
                                                           : STDERR_FILENO;
    winsize size {};
    if (ioctl(descriptor, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

QString readLineWithoutEcho()
{
    termios saved {};
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
        std::fflush(stderr);
    }
    return line;
}
