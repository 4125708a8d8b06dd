#include "platform/Signals.h"

#include "platform/Error.h"

#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace {

// 1: a signal arrived; 2: the front end asked.
volatile std::sig_atomic_t requested = 0;

extern "C" void onInterruption(int signal)
{
    if (requested) {
        // The operator insists: end now. The transaction was never committed, so the engine
        // rolls it back when the database is next opened.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    requested = 1;
}

}  // namespace

void installCancellationHandlers()
{
    struct sigaction action { };
    action.sa_handler = onInterruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking read returns EINTR
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool cancellationRequested() { return requested != 0; }

void requestCancellation()
{
    if (!requested)
        requested = 2;
}

void throwIfCancellationRequested()
{
    if (requested == 2)
        throw StopRequested(QString::fromUtf8(kStopMessage));
    if (requested)
        throw Exception(QString::fromUtf8(kInterruptionMessage));
}

void resetCancellationRequest() { requested = 0; }

namespace {

sigset_t interruptionSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

DeferredSignals::DeferredSignals()
{
    const sigset_t set = interruptionSignals();
    // Threads the library starts meanwhile inherit the mask, so the signal waits for this one.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

DeferredSignals::~DeferredSignals()
{
    installCancellationHandlers();
    const sigset_t set = interruptionSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}
