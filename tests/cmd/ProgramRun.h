#pragma once
// Runs the built console program as a child process and collects what it did.

#include <string>
#include <vector>

struct ProgramResult {
    int exitStatus = -1000;  ///< 0..255, or -signal when a signal ended it
    std::string out;         ///< standard output
    std::string err;         ///< standard error, log time stamps removed
    bool timedOut = false;
};

struct RunOptions {
    /// Close the reading end of standard output at once, as a pager that quits would.
    bool closeOutputEarly = false;
    /// Start it with no LANG, LANGUAGE or LC_* variables, as cron would.
    bool withoutLocale = false;
};

/// Runs Salvoracmd with args in folder (its current directory), with no
/// DISPLAY and standard input from /dev/null.
ProgramResult RunSalvoracmd(const std::vector<std::string>& args, const std::string& folder,
                            RunOptions options = {});

/// Removes the "HH:MM:SS: " time stamp the log puts at the start of a line.
std::string WithoutTimeStamps(const std::string& text);
