// corrigir-receitas: the correction run without the window, for scripts that correct many
// stores. main reads the command line into one request and hands it to its command.

#include "CommandLine.h"
#include "Console.h"
#include "CorrectCommand.h"
#include "ExitStatus.h"
#include "RestoreCommand.h"
#include "StorePasswordCommand.h"

#include "correction/CorrectionRun.h"
#include "platform/db/IBDatabase.h"

#include <QCoreApplication>

#include <variant>

namespace {

// Writes the message and a pointer to --help to err() and flushes it before any JSON is produced.
// When json is set, it also writes a record holding the BadArguments code and the message. It
// returns that same code, which main returns as the process status.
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

int dispatch(const Request& request, const ComparisonKnobs& knobs)
{
    // A visitor with one call operator per Request alternative. std::visit picks the operator at
    // compile time, so adding an alternative without an operator here stops the build. knobs is
    // held by reference and only the correction uses it.
    struct Commands {
        const ComparisonKnobs& knobs;
        int operator()(const HelpRequest&) const
        {
            out() << helpText();
            out().flush();
            return code(ExitStatus::Success);
        }
        int operator()(const VersionRequest&) const
        {
            out() << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion()
                  << '\n';
            out().flush();
            return code(ExitStatus::Success);
        }
        int operator()(const StorePasswordRequest& r) const { return storePasswordCommand(r); }
        int operator()(const RestoreRequest& r) const { return restoreCommand(r); }
        int operator()(const ListRestoresRequest& r) const { return listRestoresCommand(r); }
        int operator()(const CorrectRequest& r) const { return correctCommand(r, knobs); }
    };
    return std::visit(Commands {knobs}, request);
}

}  // namespace

int main(int argc, char** argv)
{
    // The application object has to exist before arguments(), the name and the version are read.
    // The help and version commands print applicationName and applicationVersion, so both are set
    // here before any command runs.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corrigir-receitas"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RECEITAS_VERSION));
    // The knobs for comparisons, read here once so that nothing else reads the environment.
    const ComparisonKnobs knobs
        = comparisonKnobsFrom(qgetenv("RECEITAS_DELETE_BATCH"), qgetenv("RECEITAS_STATEMENT_REUSE"));
    // This is set before any command runs, so every statement prepared afterwards follows the
    // knob.
    TIBDatabase::setStatementReuseEnabled(knobs.statementReuse);

    // mid(1) drops the program's own path, leaving only the options.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const auto parsed = parseCommandLine(arguments);
    if (const UsageError* error = std::get_if<UsageError>(&parsed))
        return usageError(error->message, asksForJson(arguments));
    // The UsageError case has already returned, so std::get reads the Request that the parse
    // produced.
    return dispatch(std::get<Request>(parsed), knobs);
}
