#pragma once

#include "correction/CorrectionRun.h"
#include "correction/RestoreCapture.h"
#include "platform/SettingsKeys.h"
#include "platform/db/IBDatabase.h"
#include "platform/dbf/TQuery.h"
#include "platform/ui/Progress.h"

#include <memory>

#include <QString>

// Frames one correction run: the deletes of the orphan prescriptions in one transaction of
// the destination, the commit and the success box, or the roll-back, the triggers switched on
// and the error box; a run its operator stopped rolls back and says so in an information box.
class TClassesConversaoController {
public:
    explicit TClassesConversaoController(
        CorrectionOptions options = {}, CorrectionStatistics* statistics = nullptr)
        : options_(options), statistics_(statistics)
    {
    }

    // True when the run has committed and shown its success box; false when it failed or was
    // stopped (and has said so; statistics' failure holds the error, StopRequested for a stop). Errors of the
    // roll-back of the failure path, and errors while the toolkit object is made, reach the caller.
    bool FEfetuaConversao(const QString& BDOrigem, TIBDatabase* BDDestino, TIBTransaction* Transacao,
        TGauge* Barra, TLabel* lblInfo);

private:
    // Returns the source files the run read, to be checked again before the commit.
    TableFiles PCorrigeReceitas(const QString& BDOrigem, TIBDatabase* BDVarnebo, TGauge* Barra,
        TLabel* lblInfo, RestoreCapture* capture);
    std::unique_ptr<RestoreCapture> startRestoreFile(const QString& BDOrigem, TIBDatabase* BDDestino) const;
    void tidyRestoreFolder(TIBDatabase* BDDestino) const;
    void publishRestoreFile(RestoreFile& file);

    CorrectionOptions options_;
    CorrectionStatistics* statistics_;
};

// The final messages of a run.
inline const QString kMensagemSucesso = QStringLiteral("Correção concluída com sucesso!");
inline const QString kMensagemSimulacao = QStringLiteral("Simulação concluída: nada foi gravado.");
inline const QString kPrefixoErro = QStringLiteral("Ocorreu um erro durante a correção! Motivo: ");
// What follows the reader's message when a source table changed during the run.
inline const QString kTabelaAlteradaNadaRemovido
    = QStringLiteral("; nada foi removido. Rode a correção de novo com a loja parada.");
// A restore folder that cannot take the file: the question the window asks (No by default),
// and what follows the reason when the run stops instead.
inline const QString kPerguntaSemRestauracao = QStringLiteral(
    "\n\nSem o arquivo de restauração, as receitas removidas não poderão ser devolvidas. Corrigir assim "
    "mesmo?");
inline const QString kSemRestauracaoNadaRemovido = QStringLiteral(
    " Nada foi removido. Para corrigir sem o arquivo de restauração, use --sem-restauracao (ou "
    "%1=false nas configurações).")
                                                       .arg(QLatin1String(kRestoreActiveKey));
