#pragma once
// The words a run ends with on the desktop: the notice that pops up when the
// progress dialog closes, and line wrapping for the result box, whose long
// paths would otherwise widen it past the screen or be cut.

#include <wx/string.h>

namespace salvora {

enum class RunEnd { Complete, Cancelled, Failed };

/// "Execution complete.", "Extraction cancelled." or "Extraction failed."
/// followed by the first error on the next line (its lines joined). A
/// cancelled run says where it stopped when stoppedAt is given ("Stopped at
/// 1.00 GiB of 8.00 GiB (12%).").
wxString RunEndNotice(RunEnd end, const wxString& firstError, const wxString& stoppedAt = wxString());
/// wxICON_INFORMATION, wxICON_WARNING or wxICON_ERROR.
int RunEndIcon(RunEnd end);

/// Breaks every line longer than width characters: after the last space that
/// fits, or inside a word (a path) that is longer than a line on its own.
wxString WrapLongLines(const wxString& text, size_t width);

}  // namespace salvora
