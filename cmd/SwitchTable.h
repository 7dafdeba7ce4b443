#pragma once
// The console program's command line: its switch table and its usage text.

#include <wx/string.h>

class wxCmdLineParser;

namespace salvora {

/// The version text, ", command line app\n", the rights notice and "\n":
/// the text the usage starts with.
wxString UsageLogo();

/// Gives the parser the program's switches, options and parameters, in the
/// order the usage text lists them.
void DescribeSwitches(wxCmdLineParser& parser);

/// Writes the logo and the usage text to standard error.
void ShowUsage(wxCmdLineParser& parser);

}  // namespace salvora
