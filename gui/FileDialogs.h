#pragma once
// The desktop program's file questions: the overwrite question and the two
// file selection dialogs. Refusals are reported through the log, as the
// shared file checks do.

#include <wx/string.h>

class wxWindow;

namespace salvora {

/// Asks before an existing file is overwritten: wxID_YES or wxID_NO.
int ConfirmOverwrite(wxWindow* parent, const wxString& path);
/// Lets the user pick an existing file; wxID_OK with path and folder set,
/// or wxID_CANCEL with path emptied.
int SelectInputFile(wxWindow* parent, const wxString& filter, wxString& folder,
                    wxString& path, const wxString& title);
/// Lets the user pick an output name that can be written; wxID_OK with path
/// and folder set, or wxID_CANCEL with both left alone.
int SelectOutputFile(wxWindow* parent, const wxString& filter, wxString& folder,
                     wxString& path, const wxString& title);

}  // namespace salvora
