/*
 * Runs the prescription correction inside the caller's transaction and settles it: the source
 * folder, destination and progress widgets go to TReceitasController, which fills statistics_, and
 * then the transaction is committed or, when options_.simulate is set, rolled back, each followed
 * by its own box. A std::exception from the run rolls back, calls AtivaTriggers, shows the
 * prefixed reason and clears the gauge; anything not derived from std::exception leaves this
 * method.
 */
#include "correction/ClassesConversaoController.h"

#include "correction/ReceitasController.h"
#include "platform/ui/MessageBoxes.h"
#include "toolkit/classConversao.h"

bool TClassesConversaoController::FEfetuaConversao(const QString& BDOrigem, TIBDatabase* BDDestino,
                                                   TIBTransaction* Transacao, TGauge* Barra, TLabel* lblInfo)
{
    bool result = false;
    TConversao FConversao(BDDestino);
    Barra->SetProgress(0);
    try {
        PCorrigeReceitas(BDOrigem, BDDestino, Barra, lblInfo);
        // A simulation does every step of the real run and only discards it at the end.
        if (options_.simulate) {
            FConversao.PCancelaTransacao(Transacao);
            showInformation(kMensagemSimulacao);
        } else {
            FConversao.PConfirmaTransacao(Transacao);
            showInformation(kMensagemSucesso);
        }
        result = true;
        Barra->SetProgress(0);
    } catch (const std::exception& error) {
        // The record the run stopped at stays on the screen through the roll-back and the box.
        ShowProgressNow();
        // The reason is taken from the exception before the roll-back and the trigger step run.
        const QString reason = errorMessage(error);
        FConversao.PCancelaTransacao(Transacao);
        FConversao.AtivaTriggers(BDDestino, Transacao);
        showError(kPrefixoErro + reason);
        Barra->SetProgress(0);
        // A maximum of zero, together with progress zero, leaves the gauge empty after a failure.
        Barra->SetMaxValue(0);
    }
    return result;
}

void TClassesConversaoController::PCorrigeReceitas(const QString& BDOrigem, TIBDatabase* BDVarnebo, TGauge* Barra,
                                                   TLabel* lblInfo)
{
    TReceitasController PreencheClientes(statistics_);
    PreencheClientes.PreencheDadosReceitas(BDOrigem, BDVarnebo, Barra, lblInfo);
}
