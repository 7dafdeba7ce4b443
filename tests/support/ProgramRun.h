#pragma once
// Runs a built program as a child process and collects what it did.

#include <string>
#include <vector>

#include <wx/string.h>

namespace salvora {

struct ProgramResult {
    int exitStatus = -1000;  ///< 0..255, or -signal when a signal ended it; -1000 when it did not start
    std::string out;         ///< standard output (and standard error with errorsIntoOutput)
    std::string err;         ///< standard error, log time stamps removed
    bool timedOut = false;
};

struct RunOptions {
    /// Close the reading end of standard output at once, as a pager that quits would.
    bool closeOutputEarly = false;
    /// Start it with no LANG, LANGUAGE or LC_* variables, as cron would.
    bool withoutLocale = false;
    /// Start it with no DISPLAY or WAYLAND_DISPLAY.
    bool withoutDisplay = false;
    /// Standard error goes into the same pipe as standard output, interleaved as written.
    bool errorsIntoOutput = false;
    /// Standard output and standard error are one pseudo-terminal of 100
    /// columns, as in a terminal window; both arrive in out as written (raw:
    /// no "\r" is added to line ends), log time stamps removed.
    bool onTerminal = false;
    /// "NAME=value" entries added to (or replacing in) its environment.
    std::vector<std::string> environment;
};

/// Runs program with args in folder (its current directory), standard input
/// from /dev/null. A run longer than two minutes is a hang: it is killed.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const wxString& folder, const RunOptions& options = {});

/// Runs the built Salvoracmd the way the console tests do: without a display.
ProgramResult RunSalvoracmd(const std::vector<std::string>& args, const wxString& folder,
                            RunOptions options = {});

/// Removes the "HH:MM:SS: " time stamp the log puts at the start of a line.
std::string WithoutTimeStamps(const std::string& text);

}  // namespace salvora
