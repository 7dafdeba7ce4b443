#pragma once
// The fixed file messages shared by both programs and the engine, and the
// check that a file can be written. Every failure is reported once, here,
// through the library's log at error level; callers only learn success or
// failure.

#include <wx/filename.h>
#include <wx/string.h>

namespace salvora {

// Each logs exactly one error.
void OpenFailedMessage(const wxString& path);
void FileNotFoundMessage(const wxString& path);
void FileWriteErrorMessage(const wxString& path);

/// True when the file can be written; otherwise logs the reason and returns false.
bool CanWriteFile(wxFileName fileName);

}  // namespace salvora
