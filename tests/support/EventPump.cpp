/*
 * Runs the desktop event loop in short turns from test code, pausing 5 ms between them.
 */
#include "EventPump.h"

#include <chrono>

#include <wx/app.h>
#include <wx/utils.h>

namespace salvora {

bool PumpUntil(const std::function<bool()>& pred, int ms)
{
    const auto start = std::chrono::steady_clock::now();
    while (!pred()) {
        // The condition is tested before the clock, so one that already holds succeeds without
        // yielding, whatever the limit.
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms))
            return false;
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    return true;
}

void PumpFor(int ms)
{
    PumpUntil([] { return false; }, ms);
}

void IdlePass()
{
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
}

}  // namespace salvora
