#include "GuiTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/utils.h>
#include <wx/window.h>

bool PumpUntil(const std::function<bool()>& pred, int ms)
{
    const auto start = std::chrono::steady_clock::now();
    while (!pred()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms))
            return false;
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    return true;
}

void Pump(int ms)
{
    PumpUntil([] { return false; }, ms);
}

void IdlePass()
{
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
}

LogCapture::LogCapture()
{
    previous = wxLog::SetActiveTarget(this);
}

LogCapture::~LogCapture()
{
    wxLog::SetActiveTarget(previous);
}

void LogCapture::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&)
{
    if (level == wxLOG_Error || level == wxLOG_FatalError)
        errors.push_back(msg);
    else if (level <= wxLOG_Info)
        others.push_back(msg);
}

ScratchFolder::ScratchFolder()
{
    char pattern[] = "/tmp/salvora-window-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        ADD_FAILURE() << "cannot create a temporary folder";
    path = made ? wxString::FromUTF8(made) : wxString();
    // Open to everybody, so that checks made as an ordinary user (see
    // AsOrdinaryUser) see only the refusals a test sets up on purpose.
    if (made)
        chmod(made, 0777);
}

ScratchFolder::~ScratchFolder()
{
    if (!path.empty())
        wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE);
}

wxString ScratchFolder::Join(const wxString& name) const
{
    return path + "/" + name;
}

wxString ScratchFolder::MakeFile(const wxString& name) const
{
    const wxString full = Join(name);
    wxFileName::Mkdir(wxFileName(full).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    wxFFile file(full, "wb");
    file.Write("bytes", 5);
    file.Close();
    chmod(full.fn_str(), 0666);
    return full;
}

wxString ScratchFolder::MakeFolder(const wxString& name) const
{
    const wxString full = Join(name);
    wxFileName::Mkdir(full, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    chmod(full.fn_str(), 0777);
    return full;
}

// access() asks about the real user: swapping only that one keeps this
// process privileged enough to swap it back.
AsOrdinaryUser::AsOrdinaryUser()
{
    if (getuid() == 0 && setresuid(65534, 0, 0) != 0)
        ADD_FAILURE() << "cannot take the ordinary user's identity";
}

AsOrdinaryUser::~AsOrdinaryUser()
{
    if (geteuid() == 0)
        setresuid(0, 0, 0);
}

wxImage CaptureWindow(wxWindow* window)
{
    window->Update();
    const wxSize size = window->GetClientSize();
    wxBitmap shot(size.x, size.y);
    wxMemoryDC memory(shot);
    wxClientDC client(window);
    memory.Blit(0, 0, size.x, size.y, &client, 0, 0);
    memory.SelectObject(wxNullBitmap);
    return shot.ConvertToImage();
}

int AnswerFileDialog::OnInvoked(wxFileDialog* dialog) const
{
    seen->shown = true;
    seen->title = dialog->GetMessage();  // the title of a file dialog
    seen->directory = dialog->GetDirectory();
    seen->filename = dialog->GetFilename();
    seen->wildcard = dialog->GetWildcard();
    seen->style = dialog->GetWindowStyle();
    if (id == wxID_OK) {
        dialog->SetPath(path);
        // The GTK file chooser loads the folder in the background and only
        // then knows the chosen file.
        PumpUntil([&] { return dialog->GetPath() == path; }, 2000);
    }
    return id;
}
