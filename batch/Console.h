#pragma once

#include <QJsonObject>
#include <QTextStream>

// The program's two output streams (UTF-8 whatever the locale). Results go to out(); progress,
// messages and errors to err() except where a command says otherwise.
QTextStream& out();
QTextStream& err();

// object on one line of standard output, as --json gives every command's result.
void writeJson(const QJsonObject& object);
