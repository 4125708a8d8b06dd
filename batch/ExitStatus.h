#pragma once

#include <QList>
#include <QString>

#include <exception>

// The exit statuses of corrigir-receitas, as --help, the README and the manual page list them.
enum class ExitStatus : int {
    Success = 0,
    Failure = 1,  // the run, the destination or the replay failed, or the run was interrupted
    BadArguments = 2,
    SourceMissing = 3,  // the source folder, a table or a field is not there
    SourceDamaged = 4,  // a table does not hold together, or is of a kind the reader does not read
    SourceUnreadable = 5,  // the system refused to open or read a source file, or it changed under the run
    // The run went through, but none of the orphans it found matched a prescription: nothing
    // was removed (a store corrected already, or a source folder of another store).
    NothingMatched = 6,
};

struct ExitStatusText {
    ExitStatus status;
    QString text;
};
// Each status and what it means, for --help.
QList<ExitStatusText> exitStatusTexts();

// The status of a failure: the source errors by their kind, anything else Failure.
ExitStatus exitStatusOf(const std::exception_ptr& failure);

inline int code(ExitStatus status) { return static_cast<int>(status); }
