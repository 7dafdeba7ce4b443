#pragma once
// Helpers of the desktop run tests: pumping events until something holds, a
// fresh folder per test, the log records of the main thread, answers to modal
// dialogs, inputs built from the fixture JPEGs and the files a run wrote.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/string.h>

#include "ExtractionSettings.h"

class MainFrame;

/// Yields to the event loop until pred holds or ms have passed.
bool PumpUntil(const std::function<bool()>& pred, int ms = 10000);
void PumpFor(int ms);

/// A fresh folder, removed with everything in it at the end of the test.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    wxString Path(const wxString& name = wxString()) const;

private:
    wxString path;
};

/// Every record logged on the main thread while it is the active target.
class CaptureLog : public wxLog {
public:
    struct Record {
        wxLogLevel level;
        wxString text;
    };
    std::vector<Record> records;
    /// Records at error level or more important, and the others, in order.
    std::vector<wxString> Errors() const;
    std::vector<wxString> Messages() const;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;
};

/// Installs a CaptureLog for the lifetime of the object.
class ScopedCapture {
public:
    ScopedCapture();
    ~ScopedCapture();
    CaptureLog* log;

private:
    wxLog* previous;
};

/// Answers modal dialogs without showing them. The answer function gets the
/// dialog and returns the button to act as pressed, or wxID_NONE to let the
/// dialog be shown for real.
class ModalAnswers : public wxModalDialogHook {
public:
    explicit ModalAnswers(std::function<int(wxDialog*)> answer);
    ~ModalAnswers() override;
    std::vector<wxString> seen;  ///< class names and, for message boxes, messages

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    std::function<int(wxDialog*)> answer;
};

/// Runs a command line through the shell; its output (both streams) and exit status.
struct ProgramResult {
    int status = -1;
    std::string output;
};
ProgramResult RunProgram(const std::string& commandLine);
std::string Quoted(const wxString& text);

std::string ReadFixture(const std::string& name);
std::string ReadBytes(const wxString& path);
void WriteBytes(const wxString& path, const std::string& bytes);
/// The files of a folder whose names end in ".jpg", by name, with their bytes.
std::map<wxString, std::string> JpegFiles(const wxString& folder);

/// A shown main window with the settings given, ready for EXTRACT.
MainFrame* OpenMainFrame(const ExtractionSettings& settings);
/// Closes and destroys the window, waiting until it is gone.
void CloseMainFrame(MainFrame* frame);
/// Presses EXTRACT as the button would.
void PressExtract(MainFrame* frame);
/// True once a run has ended and its result text has been shown.
bool RunShown(MainFrame* frame);
