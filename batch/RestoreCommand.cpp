#include "RestoreCommand.h"

#include "CommandLine.h"
#include "Console.h"
#include "ExitStatus.h"

#include "correction/RestoreReplay.h"
#include "correction/RunSetup.h"
#include "platform/Error.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/TransactionGuard.h"

#include <QFileInfo>

int restoreCommand(const Request& request)
{
    const QString file = QFileInfo(request.value(QStringLiteral("restaurar"))).absoluteFilePath();
    TIBDatabase database;
    try {
        openDestination(database, request.value(QStringLiteral("destino")));
        qint64 rows = 0;
        {
            // Whatever the replay leaves active is rolled back here, never committed by the close.
            TransactionGuard guard(*database.DefaultTransaction());
            rows = replayRestoreFile(file, database);
        }
        database.Close();
        out() << "Linhas devolvidas a CAB_RECEITAOFTALMOLOGICA: " << rows << "\n";
        out().flush();
        return code(ExitStatus::Success);
    } catch (const std::exception& error) {
        err() << "Erro: " << errorMessage(error) << "\n";
        err().flush();
        return code(ExitStatus::Failure);
    }
}
