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

#include <QFileInfo>

namespace {

int failed(const std::exception& error)
{
    err() << "Erro: " << errorMessage(error) << "\n";
    err().flush();
    return code(ExitStatus::Failure);
}

}  // namespace

int restoreCommand(const Request& request)
{
    const QString file = QFileInfo(request.value(QStringLiteral("restaurar"))).absoluteFilePath();
    TIBDatabase database;
    try {
        {
            // A signal during the attach is held, then acted on.
            const DeferredSignals held;
            openDestination(database, request.value(QStringLiteral("destino")));
        }
        RestoreOptions options;
        options.simulate = request.isSet(QStringLiteral("simular"));
        options.allowOtherDatabase = request.isSet(QStringLiteral("permitir-outro-banco"));
        RestoreOutcome outcome;
        {
            // Whatever the replay leaves active is rolled back here, never committed by the close.
            TransactionGuard guard(*database.DefaultTransaction());
            outcome = replayRestoreFile(file, database, options);
        }
        database.Close();
        if (outcome.runNotCommitted)
            out() << "Nada a restaurar: a correção deste arquivo não foi gravada.\n";
        else if (options.simulate)
            out() << "Simulação: " << outcome.rows
                  << " linhas seriam devolvidas a CAB_RECEITAOFTALMOLOGICA; nada foi gravado.\n";
        else
            out() << "Linhas devolvidas a CAB_RECEITAOFTALMOLOGICA: " << outcome.rows << "\n";
        out().flush();
        return code(ExitStatus::Success);
    } catch (const std::exception& error) {
        return failed(error);
    }
}

int listRestoresCommand()
{
    const QString folder = restoreFolder();
    if (folder.isEmpty()) {
        out() << "O arquivo de restauração está desligado nas configurações (restauracao/ativa=false).\n";
        out().flush();
        return code(ExitStatus::Success);
    }
    try {
        const QList<RestoreFileEntry> files = restoreFiles(folder);
        out() << "Arquivos de restauração em " << folder << ": " << files.size() << "\n";
        for (const RestoreFileEntry& entry : files)
            out() << describeRestoreFile(entry) << "\n";
        out().flush();
        return code(ExitStatus::Success);
    } catch (const std::exception& error) {
        return failed(error);
    }
}
