/*
 * Runs the two restore commands of the batch program. restoreCommand opens the destination,
 * replays a restore file into it under a transaction guard, closes it and reports the rows put
 * back. listRestoresCommand lists the files of the configured restore folder. Both write lines for
 * people; with --json they also build one object, which failed or succeeded completes with
 * status_saida and erro and writes out. Any std::exception thrown inside becomes exit status
 * Failure.
 */
#include "RestoreCommand.h"

#include "CommandLine.h"
#include "Console.h"
#include "ExitStatus.h"

#include "correction/RestoreFile.h"
#include "correction/RestoreFolder.h"
#include "correction/RestoreReplay.h"
#include "correction/RunSetup.h"
#include "platform/Error.h"
#include "platform/Signals.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/TransactionGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace {

// With --json the result's lines go to standard error, which holds the messages, and the
// object alone to standard output.
QTextStream& resultStream(bool json) { return json ? err() : out(); }

// Empty text becomes JSON null, so an absent value reads as null rather than as an empty string.
QJsonValue textOrNull(const QString& text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); }

// The object arrives by value, so the fields the caller has already set are kept and the failure
// fields are added to the copy. Every failure here reports Failure, never one of the source
// statuses.
int failed(bool json, const std::exception& error, QJsonObject object)
{
    err() << "Erro: " << errorMessage(error) << "\n";
    err().flush();
    if (json) {
        object.insert(QStringLiteral("status_saida"), code(ExitStatus::Failure));
        object.insert(QStringLiteral("erro"), errorMessage(error));
        writeJson(object);
    }
    return code(ExitStatus::Failure);
}

// Flushes the result lines for people before the JSON object is written, so neither is held in a
// buffer when the command returns.
int succeeded(bool json, QJsonObject object)
{
    resultStream(json).flush();
    if (json) {
        object.insert(QStringLiteral("status_saida"), code(ExitStatus::Success));
        object.insert(QStringLiteral("erro"), QJsonValue());
        writeJson(object);
    }
    return code(ExitStatus::Success);
}

}  // namespace

int restoreCommand(const RestoreRequest& request)
{
    // The file path is made absolute, so the text and the JSON name the same file whatever the
    // working directory.
    const QString file = QFileInfo(request.file).absoluteFilePath();
    const QString destination = absoluteDatabaseName(request.destination);
    RestoreOptions options;
    options.simulate = request.simulate;
    options.allowOtherDatabase = request.allowOtherDatabase;
    // The object starts with the values known before anything is opened. A failure during the
    // attach still reports arquivo, destino and simulacao, with linhas 0 and nada_a_restaurar
    // false.
    QJsonObject object {
        {QStringLiteral("arquivo"), file},
        {QStringLiteral("destino"), destination},
        {QStringLiteral("simulacao"), options.simulate},
        {QStringLiteral("linhas"), 0},
        {QStringLiteral("nada_a_restaurar"), false},
    };
    TIBDatabase database;
    try {
        {
            // A signal during the attach is held, then acted on.
            const DeferredSignals held;
            openDestination(database, destination);
        }
        RestoreOutcome outcome;
        {
            // Whatever the replay leaves active is rolled back here, never committed by the close.
            TransactionGuard guard(*database.DefaultTransaction());
            outcome = replayRestoreFile(file, database, options);
        }
        // The close comes only after the guard's scope has ended, so the replay's transaction is
        // settled before the connection goes.
        database.Close();
        QTextStream& result = resultStream(request.json);
        if (outcome.runNotCommitted)
            result << "Nada a restaurar: a correção deste arquivo não foi gravada.\n";
        else if (options.simulate)
            result << "Simulação: " << outcome.rows
                   << " linhas seriam devolvidas a CAB_RECEITAOFTALMOLOGICA; nada foi gravado.\n";
        else
            result << "Linhas devolvidas a CAB_RECEITAOFTALMOLOGICA: " << outcome.rows << "\n";
        // When the run behind the file was never committed, there is nothing to put back, so
        // linhas is 0 whatever the replay counted.
        object.insert(QStringLiteral("linhas"), outcome.runNotCommitted ? 0 : outcome.rows);
        object.insert(QStringLiteral("nada_a_restaurar"), outcome.runNotCommitted);
        return succeeded(request.json, object);
    } catch (const std::exception& error) {
        return failed(request.json, error, object);
    }
}

int listRestoresCommand(const ListRestoresRequest& request)
{
    // An empty folder setting means the restore file is turned off. The listing then succeeds,
    // with pasta null and an empty arquivos, rather than failing.
    const QString configured = restoreFolder();
    const QString folder
        = configured.isEmpty() ? QString() : QDir::toNativeSeparators(QDir(configured).absolutePath());
    QJsonObject object {
        {QStringLiteral("pasta"), textOrNull(folder)}, {QStringLiteral("arquivos"), QJsonArray()}};
    QTextStream& result = resultStream(request.json);
    if (folder.isEmpty()) {
        result << "O arquivo de restauração está desligado nas configurações (" << kRestoreActiveKey
               << "=false).\n";
        return succeeded(request.json, object);
    }
    try {
        const QList<RestoreFileEntry> files = restoreFiles(folder);
        result << "Arquivos de restauração em " << folder << ": " << files.size() << "\n";
        QJsonArray listed;
        // Each entry gives one text line from describeRestoreFile and one JSON object. provisorio
        // and nao_gravado both come from the entry's state.
        for (const RestoreFileEntry& entry : files) {
            result << describeRestoreFile(entry) << "\n";
            listed.append(QJsonObject {
                {QStringLiteral("arquivo"), entry.path},
                {QStringLiteral("data"), entry.written.toString(Qt::ISODate)},
                {QStringLiteral("loja"), textOrNull(entry.identity.destination)},
                {QStringLiteral("linhas"),
                    entry.identity.rows >= 0 ? QJsonValue(entry.identity.rows) : QJsonValue()},
                {QStringLiteral("provisorio"), entry.state == RestoreFileState::Provisional},
                {QStringLiteral("nao_gravado"), entry.state == RestoreFileState::NotCommitted},
            });
        }
        object.insert(QStringLiteral("arquivos"), listed);
        return succeeded(request.json, object);
    } catch (const std::exception& error) {
        // A failure while reading the folder reports the object with its empty arquivos array.
        return failed(request.json, error, object);
    }
}
