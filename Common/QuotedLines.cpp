/*
 * Takes lines off the front of a text character by character, tracking whether a quote is open. A
 * quote left open runs to the end of the text.
 */
#include "QuotedLines.h"

namespace salvora {

wxString TakeQuotedLine(wxString& text)
{
    wxString line;
    bool quoted = false;
    wxUniChar previous = ' ';
    size_t taken = 0;
    const size_t length = text.length();
    while (taken < length) {
        const wxUniChar c = text[taken++];
        if (c == '"') {
            if (!quoted && previous == '"')
                line += '"';
            quoted = !quoted;
        } else if (c == '\n' && !quoted) {
            break;
        } else {
            line += c;
        }
        previous = c;
    }
    // The line feed goes too, so "a\n" gives one line and no empty second one.
    text.erase(0, taken);
    return line;
}

wxArrayString SplitQuotedLines(wxString text)
{
    wxArrayString lines;
    while (!text.empty())
        lines.Add(TakeQuotedLine(text));
    return lines;
}

}  // namespace salvora
