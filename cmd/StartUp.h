#pragma once
// Everything the console program does before its run: parse the command line,
// show the usage text, check the input and the output folder, and turn the
// switches into the run's settings.

#include "ExtractionSettings.h"

namespace salvora {

/// How the start-up ended: ready to run with the settings filled in, or done,
/// with the exit status main returns.
struct StartUp {
    bool run = false;
    int exitStatus = 0;
};

/// Reads the command line into settings. Problems are reported here (usage
/// text or a "***" message on standard error); the caller only learns the outcome.
StartUp ReadCommandLine(int argc, char** argv, ExtractionSettings& settings);

}  // namespace salvora
