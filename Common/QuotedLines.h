#pragma once
// Message texts split into lines, where a quoted part may hold line feeds.

#include <wx/arrstr.h>
#include <wx/string.h>

namespace salvora {

/// Splits a message text into lines; line feeds inside double quotes stay in
/// their line and the quotes themselves are dropped.
wxArrayString SplitQuotedLines(wxString text);

/// Takes one line from the front of text (which loses it) and returns it.
wxString TakeQuotedLine(wxString& text);

}  // namespace salvora
