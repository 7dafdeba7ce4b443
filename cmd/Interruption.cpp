#include "Interruption.h"

#include <csignal>

namespace salvora {

namespace {

volatile sig_atomic_t caught = 0;

extern "C" void OnInterruption(int signal)
{
    if (caught != 0) {
        // The second time: the default action, at once.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    caught = signal;
}

}  // namespace

void CatchInterruptions()
{
    struct sigaction action = {};
    action.sa_handler = OnInterruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // reads and writes in progress go on
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int InterruptionSignal()
{
    return caught;
}

}  // namespace salvora
