#pragma once

#include <optional>

// The window program's command line: --help and --version, answered on the terminal before
// QApplication exists, so that both work without a display. Qt's own options (-platform,
// -style, -reverse, ...) are left for QApplication; other arguments are ignored.
// Returns the exit status when the program should stop there, nothing when the window opens.
std::optional<int> answerCommandLine(int argc, char** argv);
