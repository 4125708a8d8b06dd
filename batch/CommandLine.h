#pragma once

// The command line of corrigir-receitas as one request: which command, and the options given
// to it. The option table says, for each option, which commands it applies to; an option
// given to a command it does not apply to is refused, not ignored. All texts are the
// program's own (Portuguese), whatever the locale.

#include <QHash>
#include <QString>
#include <QStringList>

#include <variant>

enum class Command { Correct, Restore, ListRestores, StorePassword, Help, Version };

struct Request {
    Command command = Command::Correct;
    // Long option name (without dashes) -> value; switches map to an empty value.
    QHash<QString, QString> options;

    bool isSet(const QString& name) const { return options.contains(name); }
    QString value(const QString& name) const { return options.value(name); }
};

// A refused command line: the message, for standard error and exit status 2.
struct UsageError {
    QString message;
};

// Reads the arguments after the program's name.
std::variant<Request, UsageError> parseCommandLine(const QStringList& arguments);

// Whether the arguments ask for --json, read even from a command line that is refused, so
// that a script gets its object also then.
bool asksForJson(const QStringList& arguments);

// The text of --help: usage, options, where the restore file goes, the exit statuses; lines
// of at most 80 columns.
QString helpText();
