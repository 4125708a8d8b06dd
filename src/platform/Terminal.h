#pragma once

// The program's terminal: whether a standard stream is one, and a line read without echo. The
// Qt side of SystemConsole.h.

#include "platform/SystemConsole.h"

#include <QString>

using os::isTerminal;
using os::StandardStream;

// The columns of the terminal a standard stream writes to; 0 when it is none or does not say.
int terminalColumns(StandardStream stream);

// One line from standard input, the typed characters not shown when it is a terminal (the
// echo comes back afterwards, with a newline on standard error). Without the newline.
QString readLineWithoutEcho();
