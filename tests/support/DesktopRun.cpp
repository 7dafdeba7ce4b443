/*
 * Drives the main window from test code by setting its fields and sending its buttons the events a
 * click would make. Opening and closing pump the event loop until the window reaches the wanted
 * state or a time limit passes. Pressing a button only delivers the event, so the caller has to
 * pump afterwards until RunShown holds.
 */
#include "DesktopRun.h"

#include <wx/progdlg.h>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include "EventPump.h"
#include "MainFrame.h"

namespace salvora {

ModalAnswers::ModalAnswers(std::function<int(wxDialog*)> answer_) : answer(std::move(answer_))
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
    // Recorded before the answer is asked for, so an answer function that looks at seen finds the
    // current dialog as its last entry.
    seen.push_back(what);
    return answer(dialog);
}

ExtractionSettings Settings(const wxString& input, const wxString& output)
{
    ExtractionSettings settings;
    settings.inputPath = input;
    settings.outputPath = output;
    return settings;
}

MainFrame* OpenMainFrame(const ExtractionSettings& settings, bool writeReport)
{
    MainFrame* frame = new MainFrame();
    frame->settings = settings;
    frame->writeReport = writeReport;
    frame->Show();
    // A time out is not reported here: the frame is returned even if it did not appear within
    // three seconds.
    PumpUntil([frame] { return frame->IsShownOnScreen(); }, 3000);
    PumpFor(50);
    return frame;
}

void CloseMainFrame(MainFrame* frame)
{
    frame->Close(true);
    // The frame may be deleted while this pumps, so the pointer is only looked up in the list and
    // not followed.
    PumpUntil([frame] { return !wxTopLevelWindows.Find(frame); }, 5000);
}

bool PressCancel(MainFrame* frame)
{
    if (!frame->progressDialog)
        return false;
    wxWindow* cancel = frame->progressDialog->FindWindow(wxID_CANCEL);
    if (!cancel)
        return false;
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(cancel);
    cancel->GetEventHandler()->ProcessEvent(click);
    return true;
}

void PressExtract(MainFrame* frame)
{
    // Through the button, so the event travels the way a click's does.
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    click.SetEventObject(frame->extractButton);
    frame->extractButton->GetEventHandler()->ProcessEvent(click);
}

bool RunShown(MainFrame* frame)
{
    // The dialog first: the status text is the worker's until the dialog is gone.
    return !frame->progressDialog && !frame->run.HasStatusText() && !frame->run.IsRunning();
}

void WriteSparseFile(const wxString& path, int64_t length, const std::string& head, const std::string& tail)
{
    const int fd = ::open(path.utf8_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    // A failed open leaves the function here. The later checks are EXPECTs, so the descriptor is
    // closed even when one of them fails.
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
    // Setting the length first makes the hole; the tail then ends exactly there. With length 1000
    // and a tail of 10 bytes, the tail goes to offset 990.
    EXPECT_EQ(::ftruncate(fd, length), 0);
    EXPECT_EQ(::pwrite(fd, tail.data(), tail.size(), length - int64_t(tail.size())), ssize_t(tail.size()));
    ::close(fd);
}

}  // namespace salvora
