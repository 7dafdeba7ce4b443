#pragma once
// The "--version" answer both programs give: one line on standard output and
// exit status 0, before any window or run.

#include <string>

namespace salvora {

/// "<program name> <major.minor.patch>\n", e.g. "Salvoracmd 2.6.0\n".
std::string VersionLine(const char* programName);

/// True when "--version" stands among the arguments before a "--" (after it,
/// a file may be called "--version"). The desktop program asks this before
/// the toolkit starts, since the toolkit refuses to start without a display.
bool AsksForVersion(int argc, const char* const* argv);

}  // namespace salvora
