#pragma once
// Helpers of the desktop window tests: pumping the event loop until a
// condition holds, collecting log messages, temporary folders, screen
// captures of a window and answering modal dialogs.

#include <chrono>
#include <functional>
#include <vector>

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/string.h>
#include <wx/testing.h>

/// Runs the event loop until pred() holds or ms milliseconds have passed.
bool PumpUntil(const std::function<bool()>& pred, int ms = 3000);
/// Runs the event loop for about ms milliseconds.
void Pump(int ms);
/// One idle pass, as the main loop does when it runs out of events: windows
/// get their update-UI events.
void IdlePass();

/// Collects the messages logged on this thread while it lives.
class LogCapture : public wxLog {
public:
    LogCapture();
    ~LogCapture() override;
    std::vector<wxString> errors;
    std::vector<wxString> others;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    wxLog* previous;
};

/// A new empty folder, removed with everything in it at the end of the test.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const wxString& Path() const { return path; }
    /// path/name
    wxString Join(const wxString& name) const;
    /// Creates a file (with parents) holding a few bytes; returns its path.
    wxString MakeFile(const wxString& name) const;
    wxString MakeFolder(const wxString& name) const;

private:
    wxString path;
};

/// While it lives, permission checks of this process see an ordinary user
/// (root passes every access test, which would hide the refusals).
class AsOrdinaryUser {
public:
    AsOrdinaryUser();
    ~AsOrdinaryUser();
};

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
    AnswerFileDialog(FileDialogSeen& seen, const wxString& path, int id = wxID_OK)
        : seen(&seen), path(path), id(id)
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
    AnswerDialog(std::function<void(T*)> inspect, int id) : inspect(std::move(inspect)), id(id) {}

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
