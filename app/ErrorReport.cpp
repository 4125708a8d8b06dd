/*
 * Turns an exception that escaped a handler, known or not, into an error box.
 */
#include "ErrorReport.h"

#include "platform/Error.h"
#include "platform/ui/MessageBoxes.h"

void reportError(const std::exception& error) { showError(errorMessage(error)); }

void reportUnknownError() { showError(QStringLiteral("Erro desconhecido")); }
