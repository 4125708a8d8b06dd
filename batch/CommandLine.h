#pragma once

// The command line of corrigir-receitas as one request: which command, and the options given
// to it. The option table says, for each option, which commands it applies to; an option
// given to a command it does not apply to is refused, not ignored. All texts are the
// program's own (Portuguese), whatever the locale.

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

enum class Command { Correct, Restore, ListRestores, StorePassword, Help, Version };

// Each command's request, as the option table reads the command line into it (the only place
// that knows the options' names).
// --origem PASTA --destino ARQUIVO.FB [--simular] [--sem-restauracao] [--pagina-codigo PAGINA]
struct CorrectRequest {
    QString sourceFolder;
    QString destination;
    bool simulate = false;
    bool withoutRestoreFile = false;
    // As given; checked against the accepted pages by the command, with the settings'.
    std::optional<QString> codePage;
    bool json = false;
    bool quiet = false;
};
// --restaurar ARQUIVO --destino ARQUIVO.FB [--simular] [--permitir-outro-banco]
struct RestoreRequest {
    QString file;
    QString destination;
    bool simulate = false;
    bool allowOtherDatabase = false;
    bool json = false;
};
struct ListRestoresRequest {
    bool json = false;
};
struct StorePasswordRequest {
    bool json = false;
};
struct HelpRequest { };
struct VersionRequest { };

// In the order of Command.
using Request = std::variant<CorrectRequest, RestoreRequest, ListRestoresRequest, StorePasswordRequest,
    HelpRequest, VersionRequest>;

inline Command commandOf(const Request& request) { return Command(request.index()); }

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
