/*
 * Wraps the os interruption state for the front ends: a system signal reads as Arrived and a
 * front-end request as Requested.
 */
#include "platform/Signals.h"

#include "platform/Error.h"

void installCancellationHandlers() { os::installInterruptionHandlers(); }

bool cancellationRequested() { return os::interruption() != os::Interruption::None; }

void requestCancellation() { os::requestInterruption(); }

void throwIfCancellationRequested()
{
    switch (os::interruption()) {
    case os::Interruption::None:
        return;
    case os::Interruption::Requested:
        // Asked for by the operator from the window: not a failure.
        throw StopRequested(QString::fromUtf8(kStopMessage));
    default:
        // Arrived, from a signal, ends the run as a failure.
        throw Exception(QString::fromUtf8(kInterruptionMessage));
    }
}

void resetCancellationRequest() { os::resetInterruption(); }
