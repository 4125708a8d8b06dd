// corrigir-receitas: the correction run without the window, for scripts that correct many
// stores. main reads the command line into one request and hands it to its command.

#include "CommandLine.h"
#include "Console.h"
#include "CorrectCommand.h"
#include "ExitStatus.h"
#include "RestoreCommand.h"
#include "StorePasswordCommand.h"

#include "platform/db/IBDatabase.h"

#include <QCoreApplication>

#include <variant>

namespace {

int usageError(const QString& message, bool json)
{
    err() << message << "\n"
          << "Use --help para ver as opções.\n";
    err().flush();
    if (json)
        writeJson({{QStringLiteral("status_saida"), code(ExitStatus::BadArguments)},
            {QStringLiteral("erro"), message}});
    return code(ExitStatus::BadArguments);
}

int dispatch(const Request& request)
{
    switch (request.command) {
    case Command::Help:
        out() << helpText();
        out().flush();
        return code(ExitStatus::Success);
    case Command::Version:
        out() << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion() << '\n';
        out().flush();
        return code(ExitStatus::Success);
    case Command::StorePassword:
        return storePasswordCommand(request);
    case Command::Restore:
        return restoreCommand(request);
    case Command::ListRestores:
        return listRestoresCommand(request);
    case Command::Correct:
        return correctCommand(request);
    }
    return code(ExitStatus::Failure);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corrigir-receitas"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RECEITAS_VERSION));
    // A knob for comparisons, read here so that the library never reads the environment.
    TIBDatabase::setStatementReuseEnabled(qgetenv("RECEITAS_STATEMENT_REUSE") != "0");

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const auto parsed = parseCommandLine(arguments);
    if (const UsageError* error = std::get_if<UsageError>(&parsed))
        return usageError(error->message, asksForJson(arguments));
    return dispatch(std::get<Request>(parsed));
}
