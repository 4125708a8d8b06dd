/*
 * Adapts the standard-C++ terminal calls to Qt: width 0 when unknown, input as QString.
 */
#include "platform/Terminal.h"

int terminalColumns(StandardStream stream) { return os::terminalWidth(stream).value_or(0); }

QString readLineWithoutEcho() { return QString::fromStdString(os::readLineWithoutEcho()); }
