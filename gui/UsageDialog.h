#pragma once
// The box that answers a refused command line when nobody reads standard
// error (started from a desktop menu or a file manager): what was wrong, and
// the usage text in a fixed-width font so that its columns line up.

#include <wx/dialog.h>
#include <wx/string.h>

class UsageDialog : public wxDialog {
public:
    UsageDialog(wxWindow* parent, const wxString& title, const wxString& complaint, const wxString& usage);

    /// The usage text as shown: every tab turned into the spaces up to the
    /// next column of eight, so that no font or tab width can shift a column.
    static wxString ExpandTabs(const wxString& text);

private:
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(UsageDialog);
    UsageDialog() = default;
};
