#pragma once

// The program's terminal: whether a standard stream is one, its width, and a line read without
// echo.
//
// POSIX; a Windows build replaces this file (GetConsoleMode, ENABLE_ECHO_INPUT,
// GetConsoleScreenBufferInfo).

#include <QString>

enum class StandardStream { Input, Output, Error };

bool isTerminal(StandardStream stream);

// The columns of the terminal a standard stream writes to; 0 when it is none or does not say.
int terminalColumns(StandardStream stream);

// One line from standard input, the typed characters not shown when it is a terminal (the
// echo comes back afterwards, with a newline on standard error). Without the newline.
QString readLineWithoutEcho();
