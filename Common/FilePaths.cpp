#include "FilePaths.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace salvora {

namespace {

wxFileName Normalised(const wxString& path)
{
    wxFileName name(path);
    name.Normalize(wxPATH_NORM_ENV_VARS | wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE |
                   wxPATH_NORM_LONG | wxPATH_NORM_SHORTCUT);
    return name;
}

// The product's folder inside the user's documents folder when it exists,
// otherwise the documents folder itself.
wxString DocumentsFolder()
{
    return wxStandardPaths::Get().GetAppDocumentsDir();
}

// True for a folder that is the root of its volume: "C:\" with drive letters,
// "/" elsewhere. The file dialogs never start there.
bool IsVolumeRoot(const wxFileName& name, const wxString& text)
{
    if (wxFileName::GetFormat() == wxPATH_DOS) {
        const wxString volume = name.GetVolume();
        return volume.empty() || text == volume + wxFileName::GetVolumeSeparator() + wxFILE_SEP_PATH;
    }
    return text == wxString(wxFILE_SEP_PATH);
}

}  // namespace

wxString FolderOf(const wxString& path)
{
    return Normalised(path).GetPath(wxPATH_GET_VOLUME);
}

wxString FileNameOf(const wxString& path)
{
    return Normalised(path).GetFullName();
}

wxString NearestExistingFolder(const wxString& folder)
{
    wxFileName name = wxFileName::DirName(folder);
    wxString text = folder;
    while (!text.empty() && !name.DirExists()) {
        if (name.GetDirCount() == 0)
            break;  // nothing left to walk up to
        name.RemoveLastDir();
        text = name.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
        if (text.length() > 1 && text.EndsWith(wxFILE_SEP_PATH))
            text.RemoveLast();  // keep the separator of a root folder only
    }
    if (text.empty() || !name.DirExists() || IsVolumeRoot(name, text))
        return DocumentsFolder();
    return text;
}

wxString RemoveExtension(const wxString& path)
{
    const int lastSeparator = path.Find(wxFILE_SEP_PATH, true);
    const int lastDot = path.Find('.', true);
    if (lastDot > 0 && lastDot > lastSeparator) {
        wxString base = path.Left(static_cast<size_t>(lastDot));
        while (base.EndsWith("."))
            base.RemoveLast();
        return base;
    }
    return path;
}

}  // namespace salvora
