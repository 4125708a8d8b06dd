#include "platform/Signals.h"

#include "platform/Error.h"

void installCancellationHandlers() { os::installInterruptionHandlers(); }

bool cancellationRequested() { return os::interruption() != os::Interruption::None; }

void requestCancellation() { os::requestInterruption(); }

void throwIfCancellationRequested()
{
    if (const os::Interruption interruption = os::interruption(); interruption != os::Interruption::None)
        throw Exception(QString::fromUtf8(
            interruption == os::Interruption::Requested ? kStopMessage : kInterruptionMessage));
}

void resetCancellationRequest() { os::resetInterruption(); }
