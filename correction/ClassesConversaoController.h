#pragma once

#include "platform/db/IBDatabase.h"
#include "platform/ui/Progress.h"

#include <QString>

// Frames one correction run: the deletes of the orphan prescriptions in one transaction of
// the destination, the commit and the success box, or the roll-back, the triggers switched on
// and the error box.
class TClassesConversaoController {
public:
    // True when the run has committed and shown its success box; false when it failed (the
    // failure has been reported). Errors of the roll-back of the failure path, and errors
    // while the toolkit object is made, reach the caller.
    bool FEfetuaConversao(const QString& BDOrigem, TIBDatabase* BDDestino, TIBTransaction* Transacao,
                          TGauge* Barra, TLabel* lblInfo);

private:
    void PCorrigeReceitas(const QString& BDOrigem, TIBDatabase* BDVarnebo, TGauge* Barra, TLabel* lblInfo);
};
