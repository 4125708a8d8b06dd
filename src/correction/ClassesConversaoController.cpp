#include "correction/ClassesConversaoController.h"

#include "correction/ReceitasController.h"
#include "correction/RestoreCapture.h"
#include "correction/RestoreFolder.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Signals.h"
#include "platform/dbf/DbfText.h"
#include "platform/ui/MessageBoxes.h"
#include "toolkit/classConversao.h"

bool TClassesConversaoController::FEfetuaConversao(const QString& BDOrigem, TIBDatabase* BDDestino,
    TIBTransaction* Transacao, TGauge* Barra, TLabel* lblInfo)
{
    bool result = false;
    TConversao FConversao(BDDestino);
    Barra->SetProgress(0);
    // Outlives the try: once the commit has begun, its file may be the only undo there is.
    std::unique_ptr<RestoreCapture> capture;
    bool committing = false;
    try {
        capture = startRestoreFile(BDOrigem, BDDestino);
        const TableFiles sources = PCorrigeReceitas(BDOrigem, BDDestino, Barra, lblInfo, capture.get());
        // An interruption after the last record still ends the run before its commit.
        throwIfCancellationRequested();
        if (options_.simulate) {
            sources.checkUnchanged();  // a rehearsal fails where the run would
            FConversao.PCancelaTransacao(Transacao);
            showInformation(kMensagemSimulacao);
        } else {
            if (capture) {
                capture->file().prepare();
                // ... and one during the file's sync.
                throwIfCancellationRequested();
            }
            // The deletes stand on the orphans the tables gave when they were read. A table
            // written since (the legacy system at work) may have gained the client of one of
            // them, so the last look is the one closest to the commit.
            sources.checkUnchanged();
            committing = true;
            FConversao.PConfirmaTransacao(Transacao);
            if (capture)
                publishRestoreFile(capture->file());
            showInformation(kMensagemSucesso);
        }
        result = true;
        Barra->SetProgress(0);
    } catch (const StopRequested& stop) {
        // The operator's own choice: the roll-back leaves the database as it was, triggers
        // included, so they are not switched on and nothing is reported as an error.
        showProgressNow();
        if (statistics_)
            statistics_->failure = std::current_exception();
        FConversao.PCancelaTransacao(Transacao);
        if (capture && !committing)
            capture->file().discard();
        showInformation(stop.message());
        Barra->SetProgress(0);
        Barra->SetMaxValue(0);
    } catch (const std::exception& error) {
        // The record the run stopped at stays on the screen through the roll-back and the box.
        showProgressNow();
        QString reason = errorMessage(error);
        std::exception_ptr failure = std::current_exception();
        if (const auto* source = dynamic_cast<const SourceError*>(&error);
            source && source->kind() == SourceErrorKind::ChangedTable) {
            reason += kTabelaAlteradaNadaRemovido;
            failure = std::make_exception_ptr(SourceError(reason, source->kind()));
        }
        if (statistics_)
            statistics_->failure = failure;
        FConversao.PCancelaTransacao(Transacao);
        // Rolled back before any commit began: the file stands for nothing. A failed commit
        // leaves it for the next run to settle from the database.
        if (capture && !committing)
            capture->file().discard();
        // The failure's cause is told first: switching the triggers on usually fails for the
        // same reason (a user without rights), and its warning would hide the cause.
        HeldMessageBoxes triggerWarnings;
        FConversao.AtivaTriggers(BDDestino, Transacao);
        triggerWarnings.stopHolding();
        showError(kPrefixoErro + reason);
        triggerWarnings.showHeld();
        Barra->SetProgress(0);
        Barra->SetMaxValue(0);
    }
    return result;
}

TableFiles TClassesConversaoController::PCorrigeReceitas(
    const QString& BDOrigem, TIBDatabase* BDVarnebo, TGauge* Barra, TLabel* lblInfo, RestoreCapture* capture)
{
    TReceitasController PreencheClientes(
        statistics_, capture, options_.unmarkedCodePage, options_.recordsPerExecution);
    PreencheClientes.PreencheDadosReceitas(BDOrigem, BDVarnebo, Barra, lblInfo);
    return PreencheClientes.sourceFiles();
}

// The restore file: kept only for a run that commits (not a simulation) and when a folder is set.
std::unique_ptr<RestoreCapture> TClassesConversaoController::startRestoreFile(
    const QString& BDOrigem, TIBDatabase* BDDestino) const
{
    if (options_.simulate || options_.restoreFolder.isEmpty())
        return nullptr;
    tidyRestoreFolder(BDDestino);
    // Without the table there is nothing to keep; a delete that reaches it reports it.
    if (!prescriptionTableExists(*BDDestino))
        return nullptr;
    const QString path = restoreFilePath(options_.restoreFolder, BDDestino->DatabaseName, now());
    try {
        return std::make_unique<RestoreCapture>(*BDDestino, path, restoreIdentity(*BDDestino, BDOrigem));
    } catch (const RestoreFolderError& error) {
        if (askQuestion(error.message() + kPerguntaSemRestauracao))
            return nullptr;
        throw Exception(error.message() + kSemRestauracaoNadaRemovido);
    }
}

// Before a run: what earlier runs left in the folder.
void TClassesConversaoController::tidyRestoreFolder(TIBDatabase* BDDestino) const
{
    for (const QString& line : settleProvisionalFiles(options_.restoreFolder, *BDDestino))
        showWarning(line);
    const int days = options_.restoreRetentionDays;
    const int removed = removeExpiredRestoreFiles(options_.restoreFolder, days, now());
    if (removed > 0)
        showWarning(
            QStringLiteral("%1 arquivo(s) de restauração com mais de %2 dias removido(s) da pasta %3.")
                .arg(removed)
                .arg(days)
                .arg(dbftext::printablePath(options_.restoreFolder)));
}

// After the commit the rows are gone whatever happens to the file, so a failure here is a
// warning, not the run's failure: the complete file stays under its provisional name.
void TClassesConversaoController::publishRestoreFile(RestoreFile& file)
{
    if (file.rowCount() == 0) {
        file.discard();
        return;
    }
    try {
        file.publish();
        if (statistics_)
            statistics_->restoreFile = file.finalPath();
    } catch (const std::exception& error) {
        // Named where it is: a failed sync of the folder comes after the rename.
        if (statistics_)
            statistics_->restoreFile = file.hasFinalName() ? file.finalPath() : file.partialPath();
        showWarning(errorMessage(error));
    }
}
