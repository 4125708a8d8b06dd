#include "correction/ClassesConversaoController.h"

#include "correction/ReceitasController.h"
#include "correction/RestoreCapture.h"
#include "platform/Clock.h"
#include "platform/Signals.h"
#include "platform/ui/MessageBoxes.h"
#include "toolkit/classConversao.h"

bool TClassesConversaoController::FEfetuaConversao(const QString& BDOrigem, TIBDatabase* BDDestino,
    TIBTransaction* Transacao, TGauge* Barra, TLabel* lblInfo)
{
    bool result = false;
    TConversao FConversao(BDDestino);
    Barra->SetProgress(0);
    try {
        // Dropped with its provisional file when the run fails before it is published.
        const std::unique_ptr<RestoreCapture> capture = startRestoreFile(BDDestino);
        PCorrigeReceitas(BDOrigem, BDDestino, Barra, lblInfo, capture.get());
        // An interruption after the last record still ends the run before its commit.
        throwIfCancellationRequested();
        if (options_.simulate) {
            FConversao.PCancelaTransacao(Transacao);
            showInformation(kMensagemSimulacao);
        } else {
            if (capture)
                capture->file().prepare();
            FConversao.PConfirmaTransacao(Transacao);
            if (capture)
                publishRestoreFile(capture->file());
            showInformation(kMensagemSucesso);
        }
        result = true;
        Barra->SetProgress(0);
    } catch (const std::exception& error) {
        // The record the run stopped at stays on the screen through the roll-back and the box.
        ShowProgressNow();
        const QString reason = errorMessage(error);
        FConversao.PCancelaTransacao(Transacao);
        FConversao.AtivaTriggers(BDDestino, Transacao);
        showError(kPrefixoErro + reason);
        Barra->SetProgress(0);
        Barra->SetMaxValue(0);
    }
    return result;
}

void TClassesConversaoController::PCorrigeReceitas(
    const QString& BDOrigem, TIBDatabase* BDVarnebo, TGauge* Barra, TLabel* lblInfo, RestoreCapture* capture)
{
    TReceitasController PreencheClientes(
        statistics_, capture, options_.unmarkedCodePage, options_.recordsPerExecution);
    PreencheClientes.PreencheDadosReceitas(BDOrigem, BDVarnebo, Barra, lblInfo);
}

// The restore file: kept only for a run that commits (not a simulation) and when a folder is set.
std::unique_ptr<RestoreCapture> TClassesConversaoController::startRestoreFile(TIBDatabase* BDDestino) const
{
    if (options_.simulate || options_.restoreFolder.isEmpty())
        return nullptr;
    const QString path = restoreFilePath(options_.restoreFolder, BDDestino->DatabaseName, now());
    return std::make_unique<RestoreCapture>(*BDDestino, path);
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
        if (statistics_)
            statistics_->restoreFile = file.partialPath();
        showWarning(errorMessage(error));
    }
}
