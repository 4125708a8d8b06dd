#pragma once

// Interruption by the operator (Ctrl+C) or the system (SIGTERM). The Firebird client library
// installs handlers of its own when it attaches, which may swallow a signal that arrives
// while the program runs its own loops; so the program installs its handlers after
// attaching, and the long loops (the source read, the record loop) ask cancellationRequested()
// and stop, so that the run rolls back and the program exits with a failure. A second signal
// ends the process at once: nothing is committed then either.
//
// On Windows the console's Ctrl+C, Ctrl+Break and close events stand for the signals
// (SystemConsole.h).

#include "platform/SystemConsole.h"

// Installs the handlers for SIGINT and SIGTERM. Safe to call more than once.
void installCancellationHandlers();

// True once SIGINT or SIGTERM has arrived since the handlers were installed.
bool cancellationRequested();

// Throws Exception with the interruption message when a signal asked, StopRequested with
// kStopMessage when the front end did.
void throwIfCancellationRequested();

// Asks the running loops to stop as a signal would, for a front end whose operator asked it
// (the window's "Sair" or its closing during a run); the run then rolls back and reports
// kStopMessage as information.
void requestCancellation();

// The message of a run that was interrupted.
inline constexpr char kInterruptionMessage[]
    = "Execução interrompida pelo usuário (sinal recebido); nada foi gravado.";
// The message of a run stopped at the operator's request.
inline constexpr char kStopMessage[]
    = "Correção interrompida a pedido do usuário; nada foi alterado no banco.";

// Holds SIGINT and SIGTERM back while it lives (the client library's attach, which installs
// handlers of its own and would swallow one), then installs the program's handlers and lets a
// held signal through to them, so that it is never lost.
using DeferredSignals = os::DeferredInterruptions;

// For tests: forget an earlier request.
void resetCancellationRequest();
