#pragma once
// Helpers of the desktop window tests alone: screen captures of a window and
// answers to file dialogs and other modal dialogs. What other tests share
// (event pumping, log capture, temporary folders) is in tests/support.

#include <functional>

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/string.h>
#include <wx/testing.h>

namespace salvora {

/// The window's current content as the screen shows it.
wxImage CaptureWindow(wxWindow* window);

/// What a file dialog was opened with, recorded when it is shown.
struct FileDialogSeen {
    bool shown = false;
    wxString title, directory, filename, wildcard;
    long style = 0;
};

/// Answers the next file dialog: records it, gives it the path and returns id.
class AnswerFileDialog : public wxExpectModalBase<wxFileDialog, AnswerFileDialog> {
public:
    AnswerFileDialog(FileDialogSeen& seen_, const wxString& path_, int id_ = wxID_OK)
        : seen(&seen_), path(path_), id(id_)
    {
    }

protected:
    int OnInvoked(wxFileDialog* dialog) const override;

private:
    FileDialogSeen* seen;
    wxString path;
    int id;
};

/// Answers the next dialog of type T with id after calling inspect on it.
template <class T>
class AnswerDialog : public wxExpectModalBase<T, AnswerDialog<T>> {
public:
    AnswerDialog(std::function<void(T*)> inspect_, int id_) : inspect(std::move(inspect_)), id(id_) {}

protected:
    int OnInvoked(T* dialog) const override
    {
        inspect(dialog);
        return id;
    }

private:
    std::function<void(T*)> inspect;
    int id;
};

}  // namespace salvora
