/*
 * Logs the fixed file errors and checks, without opening anything, whether a file could be
 * written.
 */
#include "FileMessages.h"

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

// Works on its own copy of the name. Each test relies on the one before: permissions are asked of
// a folder known to exist, and the file is looked at last.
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
    // The file's own permission counts only when it exists; a new one needs just the writable
    // folder.
    if (fileName.FileExists() && !wxIsWritable(fullPath)) {
        wxLogError("Error - File is in use, or you do not have write permission:\n%s\n", fullPath);
        return false;
    }
    return true;
}

}  // namespace salvora
