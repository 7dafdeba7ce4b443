#pragma once
// The command-line switches both programs understand, in the order of their
// usage text. The console program takes them all; the desktop program takes
// them without "c" (complete only), "q" (quiet) and "p" (progress bar),
// which it rejects.

#include <vector>
#include <wx/cmdline.h>

namespace salvora {

/// The console program's table, ended by an empty entry.
const wxCmdLineEntryDesc* ConsoleSwitchTable();

/// The desktop program's table: the same rows without "c", "q" and "p",
/// ended by an empty entry.
std::vector<wxCmdLineEntryDesc> DesktopSwitchTable();

}  // namespace salvora
