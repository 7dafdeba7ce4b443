#pragma once
// File checks, fixed file messages and path helpers shared by both programs.
// Every failure is reported once, here, through the library's log at error
// level; callers only learn success or failure.

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/string.h>

namespace salvora {

// --- Fixed file messages (each logs exactly one error) -----------------------
void OpenFailedMessage(const wxString& path);
void FileNotFoundMessage(const wxString& path);
void FileWriteErrorMessage(const wxString& path);

// --- Checks and text helpers -------------------------------------------------
/// True when the file can be written; otherwise logs the reason and returns false.
bool CanWriteFile(wxFileName fileName);

/// The output path without its extension: the base of the numbered output names.
wxString RemoveExtension(const wxString& path);

/// Splits a message text into lines; line feeds inside double quotes stay in
/// their line and the quotes themselves are dropped.
wxArrayString SplitQuotedLines(wxString text);

/// Takes one line from the front of text (which loses it) and returns it.
wxString TakeQuotedLine(wxString& text);

// --- Paths for the file dialogs ----------------------------------------------
/// Folder of the normalised path, volume included, no closing separator.
wxString FolderOf(const wxString& path);
/// Name and extension of the normalised path.
wxString FileNameOf(const wxString& path);
/// The folder if it exists, else its nearest existing ancestor; the user's
/// documents folder when nothing usable is left.
wxString NearestExistingFolder(const wxString& folder);

}  // namespace salvora
