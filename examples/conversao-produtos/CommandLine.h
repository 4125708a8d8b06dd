#pragma once

// The command line of the example's programs, answered in Portuguese: Qt's own texts ("Usage:",
// "Unknown option", the help option's line) are English whatever the locale.

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <optional>

// -h, --help with its Portuguese line; add it to the parser.
QCommandLineOption helpOption();

// Reads the program's arguments. Returns the exit status when the program stops here: 0 after
// printing the help, 2 after a bad argument (unknown option, missing value, stray word).
std::optional<int> parseCommandLine(QCommandLineParser& parser, const QCommandLineOption& help);
