#pragma once
// Path helpers shared by both programs: output bases and the file dialogs'
// folders.

#include <wx/string.h>

namespace salvora {

/// The output path without its extension: the base of the numbered output names.
wxString RemoveExtension(const wxString& path);

/// Folder of the normalised path, volume included, no closing separator.
wxString FolderOf(const wxString& path);
/// Name and extension of the normalised path.
wxString FileNameOf(const wxString& path);
/// The folder if it exists, else its nearest existing ancestor; the user's
/// documents folder when nothing usable is left.
wxString NearestExistingFolder(const wxString& folder);

}  // namespace salvora
