#pragma once
// Running the desktop event loop from a test.

#include <functional>

namespace salvora {

/// Yields to the event loop until pred holds or ms have passed; false on time out.
bool PumpUntil(const std::function<bool()>& pred, int ms = 10000);
/// Yields to the event loop for about ms milliseconds.
void PumpFor(int ms);
/// One idle pass, as the main loop does when it runs out of events: windows
/// get their update-UI events.
void IdlePass();

}  // namespace salvora
