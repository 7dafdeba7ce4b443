// The desktop program's file questions: the overwrite question and the two
// file selection dialogs.

#include "FileDialogs.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "FileMessages.h"
#include "FilePaths.h"
#include "Platform.h"

namespace salvora {

namespace {

// The filters end with an empty description and pattern pair ("...||"),
// which GTK would list as a blank choice: it is dropped. Outside Windows the
// pattern "*.*" would hide every file without an extension, and disk images
// often have none: there "*" stands for all files.
wxString NativeFilter(wxString filter)
{
    while (filter.EndsWith("||"))
        filter.RemoveLast(2);
#ifndef __WINDOWS__
    filter.Replace("|*.*", "|*");
#endif
    return filter;
}

}  // namespace

int ConfirmOverwrite(wxWindow* parent, const wxString& path)
{
    wxString message = "File already exists";
    message += path.empty() ? wxString("!") : ":\n\n" + path;
    message += "\n\nDo you want to Overwrite the file?\n";
    wxMessageDialog dialog(parent, message, "Warning", wxYES_NO | wxICON_WARNING);
    dialog.SetIcon(LoadProgramIcon());
    return dialog.ShowModal();
}

int SelectInputFile(wxWindow* parent, const wxString& filter, wxString& folder, wxString& path,
                    const wxString& title)
{
    const wxString caption = title.empty() ? wxString("Select Input File...") : title;
    const wxString startFolder = NearestExistingFolder(folder);
    // GTK takes a bare file name as the proposal (a path in it is refused),
    // so the current path is proposed by its name, in the start folder.
    wxFileDialog dialog(parent, caption, startFolder, wxFileName(path).GetFullName(), NativeFilter(filter),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK) {
        path.clear();
        return wxID_CANCEL;
    }
    path = dialog.GetPath();
    // The folder of the file chosen, not the folder the dialog was showing:
    // a path typed into the dialog's name box lies wherever it says.
    folder = FolderOf(path);
    return path.empty() ? wxID_CANCEL : wxID_OK;
}

int SelectOutputFile(wxWindow* parent, const wxString& filter, wxString& folder, wxString& path,
                     const wxString& title)
{
    const wxString proposedName = path.empty() ? wxString() : FileNameOf(path);
    const wxString caption = title.empty() ? wxString("Select Output File Name...") : title;
    const wxString startFolder = NearestExistingFolder(folder);
    wxFileDialog dialog(parent, caption, startFolder, proposedName, NativeFilter(filter),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return wxID_CANCEL;
    path = dialog.GetPath();
    folder = FolderOf(path);  // as above: a typed path names its own folder
    if (path.empty())
        return wxID_CANCEL;
    // A refused name has been reported by CanWriteFile in its own words.
    return CanWriteFile(wxFileName(path)) ? wxID_OK : wxID_CANCEL;
}

}  // namespace salvora
