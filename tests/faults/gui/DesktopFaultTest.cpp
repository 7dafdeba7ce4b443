// The desktop window under awkward timing: Cancel pressed the moment the run
// starts, a second run started right after the first, the window closed
// while a run is under way. After each: no crash, no progress dialog and no
// busy cursor left behind, and the window still runs extractions.

#include <csignal>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/weakref.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include "DesktopRun.h"
#include "EventPump.h"
#include "FileBytes.h"
#include "LogCapture.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "TempFolder.h"

namespace salvora {

namespace {

// A sparse input of 8 GiB, an image at each end: a run long enough to cancel.
wxString LongInput(const TempFolder& folder)
{
    const wxString path = folder.Path("long.bin");
    WriteSparseFile(path, int64_t(8) << 30, ReadFixture("baseline.jpg"));
    return path;
}

bool ProgressDialogLeft()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (dynamic_cast<wxProgressDialog*>(window))
            return true;
    return false;
}

class DesktopFaults : public ::testing::Test {
protected:
    TempFolder folder;
    LogCapture log;
    MainFrame* frame = nullptr;

    void TearDown() override
    {
        if (frame)
            CloseMainFrame(frame);
    }

    // The window is back to rest: nothing of the run is left on screen.
    void ExpectAtRest()
    {
        EXPECT_FALSE(frame->progressDialog);
        EXPECT_FALSE(ProgressDialogLeft());
        EXPECT_FALSE(wxIsBusy());
        EXPECT_TRUE(frame->IsEnabled());
    }

    // A small run in the same window gives its full summary.
    void ExpectWindowStillRuns()
    {
        const wxString input = folder.Path("small.bin");
        WriteBytes(input, std::string(99, 'x') + ReadFixture("baseline.jpg"));
        frame->settings.inputPath = input;
        frame->settings.outputPath = folder.Path("again.jpg");
        frame->TransferDataToWindow();
        log.Clear();
        PressExtract(frame);
        ASSERT_TRUE(PumpUntil([this] { return RunShown(frame); }, 60000));
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], "Found 1 Headers.\nExtracted 1 files.\nFound 1 complete image files.");
        EXPECT_EQ(ReadBytes(folder.Path("again00001.jpg")), ReadFixture("baseline.jpg"));
        ExpectAtRest();
    }
};

TEST_F(DesktopFaults, CancelPressedAtOnce)
{
    frame = OpenMainFrame(Settings(LongInput(folder), folder.Path("pic.jpg")));
    PressExtract(frame);
    ASSERT_TRUE(frame->progressDialog);
    ASSERT_TRUE(PressCancel(frame));

    ASSERT_TRUE(PumpUntil([this] { return RunShown(frame); }, 30000));
    ExpectAtRest();
    EXPECT_TRUE(log.Errors().empty());
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_TRUE(log.Messages()[0].StartsWith("Found ")) << log.Messages()[0];
    ExpectWindowStillRuns();
}

// EXTRACT pressed again the moment the first result is shown: the first
// output now exists, so the overwrite question comes first, then the warning
// about the earlier run's numbered files; Yes runs again.
TEST_F(DesktopFaults, SecondRunRightAfterTheFirst)
{
    const wxString input = folder.Path("two.bin");
    WriteBytes(input, ReadFixture("baseline.jpg") + std::string(50, '\0') + ReadFixture("exif_thumbnail.jpg"));
    frame = OpenMainFrame(Settings(input, folder.Path("pic.jpg")));
    ModalAnswers answers([](wxDialog*) { return wxID_YES; });
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run == 1 ? "first run" : "second run");
        log.Clear();
        PressExtract(frame);
        ASSERT_TRUE(PumpUntil([this] { return RunShown(frame); }, 60000));
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], "Found 3 Headers.\nExtracted 3 files.\nFound 3 complete image files.");
        ExpectAtRest();
    }
    // Only the second run finds the first run's files: one question, with
    // every numbered file counted.
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_TRUE(answers.seen[0].Contains("3 numbered files from an earlier run, up to pic00003.jpg")) << answers.seen[0];
    ExpectWindowStillRuns();
}

// The window destroyed while the worker runs: the worker is stopped and
// waited for, and neither the progress dialog nor the busy cursor outlives
// the window.
TEST_F(DesktopFaults, WindowClosedDuringARunLeavesNothingBehind)
{
    frame = OpenMainFrame(Settings(LongInput(folder), folder.Path("pic.jpg")));
    PressExtract(frame);
    ASSERT_TRUE(PumpUntil([this] { return frame->progressDialog && frame->progressDialog->GetValue() >= 1; }));
    MainFrame* closing = frame;
    frame = nullptr;
    delete closing;
    PumpFor(300);
    EXPECT_FALSE(ProgressDialogLeft());
    EXPECT_FALSE(wxIsBusy());
    while (wxIsBusy())
        wxEndBusyCursor();  // leave the next test a clean start
    EXPECT_EQ(ReadBytes(folder.Path("pic00001.jpg")), ReadFixture("baseline.jpg"));
}

// Closing the window during a run asks first: No leaves the run going, Yes
// cancels it, closes its report as interrupted and closes the window. The
// window stays enabled during the run, so the window manager's close reaches it.
TEST_F(DesktopFaults, ClosingDuringARunAsksWhetherToCancel)
{
    frame = OpenMainFrame(Settings(LongInput(folder), folder.Path("pic.jpg")), true);
    PressExtract(frame);
    ASSERT_TRUE(PumpUntil([this] { return frame->progressDialog && frame->progressDialog->GetValue() >= 1; }));
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_FALSE(frame->extractButton->IsEnabled());
    wxWeakRef<MainFrame> open(frame);
    for (int answer : {wxID_NO, wxID_YES}) {
        ModalAnswers answers([answer](wxDialog*) { return answer; });
        frame->Close();
        PumpFor(100);
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_TRUE(answers.seen[0].Contains("An extraction is running.")) << answers.seen[0];
        if (answer == wxID_NO) {
            ASSERT_TRUE(open);
            EXPECT_TRUE(frame->run.IsRunning());
        }
    }
    EXPECT_TRUE(PumpUntil([&open] { return !open; }, 30000));
    frame = nullptr;
    PumpFor(100);
    EXPECT_FALSE(ProgressDialogLeft());
    while (wxIsBusy())
        wxEndBusyCursor();
    const std::string report = ReadBytes(folder.Path("pic-report.xml"));
    EXPECT_NE(report.find("status=\"interrupted\""), std::string::npos) << report;
    EXPECT_NE(report.find("</dfxml>"), std::string::npos);
}

// SIGTERM (the session ending) during a run: the run is cancelled and its
// report closed as interrupted, as the console program does, then the window closes.
TEST_F(DesktopFaults, TerminationSignalClosesTheReportAsInterrupted)
{
    frame = OpenMainFrame(Settings(LongInput(folder), folder.Path("pic.jpg")), true);
    PressExtract(frame);
    ASSERT_TRUE(PumpUntil([this] { return frame->progressDialog && frame->progressDialog->GetValue() >= 1; }));
    wxGetApp().CatchTermination();
    wxWeakRef<MainFrame> open(frame);
    std::raise(SIGTERM);
    EXPECT_TRUE(PumpUntil([&open] { return !open; }, 30000));
    frame = nullptr;
    PumpFor(100);
    while (wxIsBusy())
        wxEndBusyCursor();
    const std::string report = ReadBytes(folder.Path("pic-report.xml"));
    EXPECT_NE(report.find("status=\"interrupted\""), std::string::npos) << report;
    EXPECT_NE(report.find("</dfxml>"), std::string::npos);
}

}  // namespace

}  // namespace salvora
