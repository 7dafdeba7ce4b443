/*
 * Lets tests drive the real main window from the main thread: a window is opened, EXTRACT is
 * pressed through its event handler, and the event loop is pumped until a condition holds or time
 * runs out. Log capture and modal answers are scoped objects that stay installed for as long as
 * they live, so they must exist before the code that logs or opens a dialog. The remaining helpers
 * run shell commands and move whole files in and out as byte strings, so that inputs and results
 * can be compared exactly.
 */
#include "RunTestSupport.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "MainFrame.h"

// The predicate is tested before the clock, so a condition that already holds succeeds even with
// ms at 0.
bool PumpUntil(const std::function<bool()>& pred, int ms)
{
    const auto start = std::chrono::steady_clock::now();
    while (!pred()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms))
            return false;
        // Passing true makes a nested Yield return quietly instead of raising an assertion.
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    return true;
}

void PumpFor(int ms)
{
    PumpUntil([] { return false; }, ms);
}

TempFolder::TempFolder()
{
    // CreateTempFileName also creates the file, which has to go before a folder can take its
    // unique name.
    const wxString file = wxFileName::CreateTempFileName("salvora-run-");
    wxRemoveFile(file);
    wxFileName::Mkdir(file);
    path = file;
}

TempFolder::~TempFolder()
{
    wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE);
}

wxString TempFolder::Path(const wxString& name) const
{
    return name.empty() ? path : path + "/" + name;
}

void CaptureLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&)
{
    // Lower levels are more important, so this keeps errors, warnings, messages, status and info,
    // and drops debug and trace records.
    if (level <= wxLOG_Info)
        records.push_back({level, msg});
}

std::vector<wxString> CaptureLog::Errors() const
{
    std::vector<wxString> out;
    for (const Record& r : records)
        if (r.level <= wxLOG_Error)
            out.push_back(r.text);
    return out;
}

std::vector<wxString> CaptureLog::Messages() const
{
    std::vector<wxString> out;
    // Warnings rank just below errors and therefore land here, not in Errors().
    for (const Record& r : records)
        if (r.level > wxLOG_Error)
            out.push_back(r.text);
    return out;
}

// Members initialise in declaration order, so log exists before it is installed as the target.
ScopedCapture::ScopedCapture() : log(new CaptureLog), previous(wxLog::SetActiveTarget(log)) {}

ScopedCapture::~ScopedCapture()
{
    delete wxLog::SetActiveTarget(previous);
}

ModalAnswers::ModalAnswers(std::function<int(wxDialog*)> answer) : answer(std::move(answer))
{
    Register();
}

ModalAnswers::~ModalAnswers()
{
    Unregister();
}

int ModalAnswers::Enter(wxDialog* dialog)
{
    wxString what = dialog->GetClassInfo()->GetClassName();
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
        what += ": " + box->GetMessage();
    // Recorded before the answer is chosen, so dialogs let through with wxID_NONE are listed too.
    seen.push_back(what);
    return answer(dialog);
}

ProgramResult RunProgram(const std::string& commandLine)
{
    ProgramResult result;
    FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        result.output.append(chunk, n);
    const int status = pclose(pipe);
    // Exit code 3 gives 3; a shell ended by a signal gives -1, the same value as when popen fails.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds \'
// and reopens it: it's becomes 'it'\''s'.
std::string Quoted(const wxString& text)
{
    std::string quoted = "'";
    for (char c : text.utf8_string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ReadFixture(const std::string& name)
{
    return ReadBytes(wxString(SALVORA_TEST_DATA) + "/" + name);
}

// A file that cannot be opened reads as an empty string, with no error raised.
std::string ReadBytes(const wxString& path)
{
    std::ifstream in(path.utf8_string(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const wxString& path, const std::string& bytes)
{
    std::ofstream out(path.utf8_string(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::map<wxString, std::string> JpegFiles(const wxString& folder)
{
    std::map<wxString, std::string> files;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.GetFirst(&name, "*.jpg", wxDIR_FILES); more; more = dir.GetNext(&name))
        files[name] = ReadBytes(wxFileName(folder, name).GetFullPath());
    return files;
}

MainFrame* OpenMainFrame(const ExtractionSettings& settings)
{
    MainFrame* frame = new MainFrame();
    // Set before Show and before any events are pumped, so handlers run from here on see these
    // settings.
    frame->settings = settings;
    frame->Show();
    PumpUntil([frame] { return frame->IsShownOnScreen(); }, 3000);
    PumpFor(50);
    return frame;
}

void CloseMainFrame(MainFrame* frame)
{
    frame->Close(true);
    // Destruction is deferred to the event loop, hence the pumping. The pointer is only compared
    // with the list entries, never dereferenced, so the test stays valid after the frame is
    // deleted.
    PumpUntil([frame] { return !wxTopLevelWindows.Find(frame); }, 5000);
}

void PressExtract(MainFrame* frame)
{
    // Through the button, so the event travels the way a click's does.
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    click.SetEventObject(frame->extractButton);
    // ProcessEvent is synchronous: the click's handlers have returned by the time this does.
    frame->extractButton->GetEventHandler()->ProcessEvent(click);
}

bool RunShown(MainFrame* frame)
{
    // The dialog first: statusText belongs to the worker until the dialog is gone.
    return !frame->progressDialog && frame->statusText.empty() && !frame->workerGuard.IsRunning();
}
