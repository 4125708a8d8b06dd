#include "CorrectCommand.h"

#include "CommandLine.h"
#include "Console.h"
#include "ExitStatus.h"
#include "RunReport.h"
#include "TerminalProgress.h"

#include "correction/ClassesConversaoController.h"
#include "correction/RunSetup.h"
#include "correction/RunSummary.h"
#include "platform/Error.h"
#include "platform/Signals.h"
#include "platform/Terminal.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/ServerErrors.h"
#include "platform/db/TransactionGuard.h"
#include "platform/ui/MessageBoxes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <memory>
#include <variant>

namespace {

// Where the run's progress and its messages go.
struct Routing {
    bool json = false;
    bool quiet = false;

    // Standard output carries only the result when it is not a terminal or holds the JSON.
    bool progressOnOutput() const { return !json && isTerminal(StandardStream::Output); }
    QTextStream& progressStream() const { return progressOnOutput() ? out() : err(); }
    StandardStream progressStandardStream() const
    {
        return progressOnOutput() ? StandardStream::Output : StandardStream::Error;
    }
    bool progressOnTerminal() const { return isTerminal(progressStandardStream()); }
};

// The progress the run draws into: the terminal's, or nothing with --silencioso.
struct Progress {
    explicit Progress(const Routing& routing)
    {
        if (!routing.quiet)
            terminal
                = std::make_unique<TerminalProgress>(routing.progressStream(), routing.progressOnTerminal(),
                    [stream = routing.progressStandardStream()] { return terminalColumns(stream); });
    }
    TGauge* gauge() { return terminal ? static_cast<TGauge*>(terminal.get()) : &silentGauge; }
    TLabel* label() { return terminal ? static_cast<TLabel*>(terminal.get()) : &silentLabel; }
    void finish()
    {
        if (terminal)
            terminal->finish();
    }

    std::unique_ptr<TerminalProgress> terminal;
    TGauge silentGauge;
    TLabel silentLabel;
};

// The run's boxes in the batch program: warnings on standard error at once; the last line of a
// success and the error of a failure are kept for the report, and so are the warnings of the
// failure path (switching the triggers on), which follow the error.
class BatchMessages : public MessageBoxes {
public:
    BatchMessages(Progress& progress, RunReport& report) : progress_(progress), report_(report) { }
    void show(MessageKind kind, const QString& text) override
    {
        QString line = text;
        line.replace(u'\r', u'\n');
        if (kind == MessageKind::Information) {
            report_.information = line;
        } else if (kind == MessageKind::Error) {
            report_.error = line;
        } else if (!report_.error.isEmpty()) {
            afterError_ << line;
        } else {
            progress_.finish();
            err() << "Aviso: " << line << "\n";
            err().flush();
        }
    }
    const QStringList& warningsAfterError() const { return afterError_; }

private:
    Progress& progress_;
    RunReport& report_;
    QStringList afterError_;
};

// A user without rights on the table cannot switch the triggers on either: that warning would
// only repeat the cause in other words.
bool failedForRights(const CorrectionStatistics& statistics)
{
    if (!statistics.failure)
        return false;
    try {
        std::rethrow_exception(statistics.failure);
    } catch (const DatabaseError& error) {
        return error.hasGdsCode(ServerError::noPrivilege);
    } catch (...) {
    }
    return false;
}

// The settings, then the flags, then the comparison knobs.
std::variant<CorrectionOptions, QString> optionsFor(
    const CorrectRequest& request, const ComparisonKnobs& knobs)
{
    CorrectionOptions options;
    try {
        options = correctionOptionsFromSettings();
    } catch (const Exception& error) {
        return error.message();
    }
    options.simulate = request.simulate;
    if (request.withoutRestoreFile)
        options.restoreFolder.clear();
    if (request.codePage) {
        const std::optional<QByteArray> unmarked = unmarkedCodePageFrom(*request.codePage);
        if (!unmarked)
            return QStringLiteral("Página de código inválida: %1 (use 850, 1252 ou auto).")
                .arg(*request.codePage);
        options.unmarkedCodePage = *unmarked;
    }
    options.recordsPerExecution = knobs.recordsPerExecution;
    return options;
}

// Opens the destination and runs the correction in one guarded transaction. Fills report's
// statistics, status and error.
void runCorrection(const CorrectionOptions& options, Progress& progress, RunReport& report)
{
    try {
        // The source first: a missing folder or a damaged table is the technician's to mend
        // whatever the destination's state, and reading it costs nothing yet.
        checkSourceTables(report.sourceFolder);
    } catch (const SourceError& error) {
        report.statistics.failure = std::current_exception();
        report.status = exitStatusOf(report.statistics.failure);
        report.error = kPrefixoErro + errorMessage(error);
        progress.finish();
        return;
    }
    TIBDatabase database;
    try {
        {
            // Held through the attach (the client library sets handlers of its own), then
            // delivered: an interruption then still ends with a failure, not by the signal.
            const DeferredSignals held;
            openDestination(database, report.destination);
        }
        throwIfCancellationRequested();
        bool committed = false;
        {
            // The run commits or rolls back itself; anything it leaves active is rolled back here.
            TransactionGuard guard(*database.DefaultTransaction());
            TClassesConversaoController controller(options, &report.statistics);
            committed = controller.FEfetuaConversao(report.sourceFolder, &database,
                database.DefaultTransaction(), progress.gauge(), progress.label());
        }
        database.Close();
        report.finished = committed;
        if (committed)
            report.status
                = runMatchedNothing(report.statistics) ? ExitStatus::NothingMatched : ExitStatus::Success;
        else
            report.status
                = report.statistics.failure ? exitStatusOf(report.statistics.failure) : ExitStatus::Failure;
    } catch (const std::exception& error) {
        report.finished = false;
        report.status = ExitStatus::Failure;
        report.error = errorMessage(error);
    }
    report.interrupted = !report.finished && cancellationRequested();
    progress.finish();
}

// The reason alone, for the JSON: the run's box adds a prefix for people.
QString failureReason(const RunReport& report)
{
    if (!report.statistics.failure)
        return report.error;
    try {
        std::rethrow_exception(report.statistics.failure);
    } catch (const std::exception& error) {
        return errorMessage(error);
    }
}

int finish(const Routing& routing, RunReport& report, const QStringList& warningsAfterError)
{
    // For people the failure comes last, where the eye lands: after the code pages read.
    if (!routing.json)
        writeTextReport(out(), report);
    if (!report.finished) {
        err() << "Erro: " << report.error << "\n";
        if (!failedForRights(report.statistics))
            for (const QString& warning : warningsAfterError)
                err() << "Aviso: " << warning << "\n";
        if (report.interrupted)
            err() << interruptionLine(report) << "\n";
        err().flush();
    }
    const QString warning = report.finished ? unmatchedOrphansWarning(report.statistics) : QString();
    if (routing.json) {
        if (!routing.quiet && !report.information.isEmpty()) {
            err() << report.information << "\n";
            err().flush();
        }
        report.error = failureReason(report);
        writeJsonReport(out(), report);
    }
    if (!warning.isEmpty()) {
        err() << warning << "\n";
        err().flush();
    }
    return code(report.status);
}

}  // namespace

int correctCommand(const CorrectRequest& request, const ComparisonKnobs& knobs)
{
    QElapsedTimer clock;
    clock.start();
    const Routing routing {request.json, request.quiet};
    RunReport report;
    report.sourceFolder = QDir::toNativeSeparators(QFileInfo(request.sourceFolder).absoluteFilePath());
    // Absolute from here on: the report, the restore file's header and its undo command hold
    // the same name wherever they are read.
    report.destination = absoluteDatabaseName(request.destination);
    QStringList warningsAfterError;

    const auto options = optionsFor(request, knobs);
    if (const QString* error = std::get_if<QString>(&options)) {
        report.status = ExitStatus::BadArguments;
        report.error = *error;
    } else {
        const CorrectionOptions& chosen = std::get<CorrectionOptions>(options);
        report.simulated = chosen.simulate;
        report.keepsRestoreFile = !chosen.simulate && !chosen.restoreFolder.isEmpty();
        Progress progress(routing);
        BatchMessages messages(progress, report);
        MessageBoxes* const previousBoxes = installMessageBoxes(&messages);
        const auto previousShowNow = setShowProgressNowHandler([&progress] {
            if (progress.terminal)
                progress.terminal->showNow();
        });
        runCorrection(chosen, progress, report);
        warningsAfterError = messages.warningsAfterError();
        setShowProgressNowHandler(previousShowNow);
        installMessageBoxes(previousBoxes);
    }
    report.seconds = clock.nsecsElapsed() / 1e9;
    return finish(routing, report, warningsAfterError);
}
