/*
 * Words a run's outcome as a short notice with a matching icon, and breaks long text to a given
 * width; the functions share no state.
 */
#include "RunEndText.h"

#include <wx/defs.h>
#include <wx/tokenzr.h>

namespace salvora {

wxString RunEndNotice(RunEnd end, const wxString& firstError, const wxString& stoppedAt)
{
    switch (end) {
    case RunEnd::Cancelled:
        return stoppedAt.empty() ? wxString("Extraction cancelled.")
                                 : "Extraction cancelled.\nStopped at " + stoppedAt + ".";
    case RunEnd::Failed: {
        wxString reason = firstError;
        reason.Replace("\n", " ");
        reason.Trim();
        return reason.empty() ? wxString("Extraction failed.") : "Extraction failed.\n" + reason;
    }
    default:
        return "Execution complete.";
    }
}

int RunEndIcon(RunEnd end)
{
    switch (end) {
    case RunEnd::Cancelled:
        return wxICON_WARNING;
    case RunEnd::Failed:
        return wxICON_ERROR;
    default:
        return wxICON_INFORMATION;
    }
}

wxString WrapLongLines(const wxString& text, size_t width)
{
    // Width 0 would loop for ever, since Left(0) and Mid(0) never shorten the line.
    if (width == 0)
        return text;
    wxString wrapped;
    // Escape character 0 turns off wxSplit's backslash escaping, which would otherwise swallow the
    // break after a path ending in a backslash.
    const wxArrayString lines = wxSplit(text, '\n', 0);
    for (size_t i = 0; i < lines.size(); ++i) {
        wxString line = lines[i];
        while (line.length() > width) {
            // Index width is searched too, since a space there leaves exactly width characters: at
            // width 5, "hello world" is cut at 5 into "hello" and "world".
            size_t cut = line.rfind(' ', width);
            if (cut == wxString::npos || cut == 0) {
                wrapped += line.Left(width) + "\n";
                line = line.Mid(width);
            } else {
                wrapped += line.Left(cut) + "\n";
                line = line.Mid(cut + 1);
            }
        }
        wrapped += line;
        if (i + 1 < lines.size())
            wrapped += "\n";
    }
    return wrapped;
}

}  // namespace salvora
