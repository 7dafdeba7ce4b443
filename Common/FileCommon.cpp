/*
 * Logs the fixed file errors, checks that an output file can be written, and cuts up paths and
 * quoted message texts. The functions share no state; SplitQuotedLines is a loop over
 * TakeQuotedLine.
 */
#include "FileCommon.h"

#include <wx/filefn.h>
#include <wx/log.h>

namespace salvora {

void OpenFailedMessage(const wxString& path)
{
    wxLogError("Error - Failed to open file:\n%s", path);
}

void FileNotFoundMessage(const wxString& path)
{
    wxLogError("Error - File not found:\n%s", path);
}

void FileWriteErrorMessage(const wxString& path)
{
    wxLogError("Error Writing to File:\n%s", path);
}

// The name comes by value, so making it absolute changes a copy. The tests run from the name to
// the folder to the file, and the first that fails logs its reason and ends the check.
bool CanWriteFile(wxFileName fileName)
{
    if (!fileName.IsOk()) {
        wxLogError("Error - invalid filename:\n%s\n", fileName.GetFullPath());
        return false;
    }
    // A name without a folder lies in the current folder.
    if (!fileName.IsAbsolute())
        fileName.MakeAbsolute();
    const wxString fullPath = fileName.GetFullPath();
    const wxString folder = fileName.GetPath(wxPATH_GET_VOLUME);
    if (!fileName.DirExists()) {
        wxLogError("Error - folder does not exist:\n%s\n", fullPath);
        return false;
    }
    if (!wxIsWritable(folder)) {
        wxLogError("Error - no write permission on this folder:\n%s\n", fullPath);
        return false;
    }
    // A file that does not exist yet passes, as a writable folder is enough to create it.
    if (fileName.FileExists() && !wxIsWritable(fullPath)) {
        wxLogError("Error - File is in use, or you do not have write permission:\n%s\n", fullPath);
        return false;
    }
    return true;
}

wxString RemoveExtension(const wxString& path)
{
    const int lastSeparator = path.Find(wxFILE_SEP_PATH, true);
    const int lastDot = path.Find('.', true);
    // A dot in a folder name is no extension, so "a.b/c" comes back whole, and so does ".jpg" with
    // its dot at position 0.
    if (lastDot > 0 && lastDot > lastSeparator) {
        wxString base = path.Left(static_cast<size_t>(lastDot));
        // "name..jpg" becomes "name", not "name.".
        while (base.EndsWith("."))
            base.RemoveLast();
        return base;
    }
    return path;
}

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
            // A quote directly after a closing one stands for a quote character: "a""b" in quotes
            // yields a"b.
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
