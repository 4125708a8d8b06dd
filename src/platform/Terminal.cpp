#include "platform/Terminal.h"

QString readLineWithoutEcho() { return QString::fromStdString(os::readLineWithoutEcho()); }
