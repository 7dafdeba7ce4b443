#pragma once
// Ctrl-C and SIGTERM end a run cleanly: the first asks the run to stop at its
// next block or image boundary (the image being copied is finished, the
// report closed as interrupted, the summary printed); a second one ends the
// program at once, as the shell's default would.

namespace salvora {

/// Installs the handlers for SIGINT and SIGTERM.
void CatchInterruptions();

/// The signal that asked the run to stop, or 0.
int InterruptionSignal();

}  // namespace salvora
