// The run half of the main window: EXTRACT starts a worker thread behind a
// progress dialog, the window's controls disabled meanwhile; a 100 ms
// one-shot timer copies the worker's status into the dialog; the worker's
// completion event closes it, and the next idle pass shows the run's result
// text through the log. What
// the worker and the window share is the run state (RunState.h), behind its
// one lock.

#include <algorithm>
#include <chrono>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/log.h>
#include <wx/notifmsg.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include "BeforeRun.h"
#include "FileDialogs.h"
#include "FileMessages.h"
#include "FilePaths.h"
#include "Identifiers.h"
#include "InputOpener.h"
#include "InputSource.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "OutputPlan.h"
#include "Platform.h"
#include "QuotedLines.h"
#include "ResultsFrame.h"
#include "RunEndText.h"
#include "WorkerThread.h"

namespace salvora {

namespace {

constexpr int progressTickMs = 100;
const wxString progressFirstLine = "Processing...\n";
const wxString progressLastLine = "\n\nPlease wait or press [Cancel]\n";

void BeginBusy()
{
    const wxCursor& cursor = wxGetApp().busyCursor;
    wxBeginBusyCursor(cursor.IsOk() ? &cursor : wxHOURGLASS_CURSOR);
}

void EndBusy()
{
    if (wxIsBusy())
        wxEndBusyCursor();
}

// The dialog's middle lines: the counters, how much of the input has been
// scanned, and the recent speed with the time left at it.
wxString ProgressLines(const wxString& counters, int64_t position, int64_t length, const RecentRate& rate)
{
    wxString text = counters.empty() ? ProgressText(ExtractionCounters()) : counters;
    if (length <= 0)
        return text + "\nScanned " + BytesText(position) + "\nspeed and time left unknown";
    return text + "\nScanned " + BytesText(position) + " of " + BytesText(length) + " (" +
           PercentText(position, length) + ")\n" + SpeedAndTimeLeftText(rate, position, length);
}

double SecondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// --- Starting a run -------------------------------------------------------------

void MainFrame::OnExtract(wxCommandEvent& WXUNUSED(event))
{
    // The disabled controls keep EXTRACT out of reach during a run; this
    // catches any other way in, since a second worker would share the status.
    if (run.IsRunning())
        return;
    TransferDataFromWindow();
    if (!ReadFilters())
        return;
    // Only the command line can ask for both (-s -D); the boxes exclude each other.
    if (settings.segmented && settings.sqlite) {
        wxLogError("SQLite database follows the database's own page chains; it does not combine with "
                   "Segmented Data. Untick one of them.");
        return;
    }
    // Rejoining searches the input's own clusters; segments and page chains
    // already say where an image's pieces lie.
    if (settings.fragments && (settings.segmented || settings.sqlite)) {
        wxLogError("Rejoin images stored in pieces does not combine with %s. Untick one of them.",
                   settings.segmented ? "Segmented Data" : "SQLite database");
        return;
    }
    if (settings.sqlite && settings.unallocated) {
        wxLogError("SQLite database reads the database's own free space; it does not combine with "
                   "Only free space. Untick one of them.");
        return;
    }

    // A folder as the output name means "into this folder".
    runOutputPath = OutputPathFor(settings.inputPath, settings.outputPath);
    const wxString outputBase = RemoveExtension(runOutputPath);
    const wxString firstOutput = OutputName(outputBase, 1);
    // Scanning an earlier run's output again can make the first output name
    // the input itself: refuse before anyone is asked to overwrite it.
    if (IdentityOfPath(firstOutput).SameFileAs(IdentityOfPath(settings.inputPath))) {
        wxLogError("Error - The output file is the input file and will not be overwritten:\n%s", firstOutput);
        return;
    }
    // The output folder is checked before anything runs: a missing one can
    // be made here, an unusable one is named with the reason.
    wxString outputFolder = FolderOf(runOutputPath);
    if (outputFolder.empty())
        outputFolder = wxGetCwd();
    bool missing = false;
    const wxString problem = OutputFolderProblem(outputFolder, missing);
    if (missing) {
        wxMessageDialog question(this, problem + "\n\nCreate it?", "Output folder",
                                 wxYES_NO | wxYES_DEFAULT | wxICON_QUESTION);
        question.SetIcon(LoadProgramIcon());
        if (question.ShowModal() != wxID_YES)
            return;
        if (!wxFileName::Mkdir(outputFolder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) {
            wxLogError("The output folder %s could not be created.", outputFolder);
            return;
        }
    } else if (!problem.empty()) {
        wxLogError("%s\nChoose another output folder.", problem);
        return;
    }
    // One question for what the folder already holds: the first output
    // alone is an overwrite; more numbered files would stay mixed in with
    // the new ones (numbers go on from 1 whatever the folder holds).
    int highest = 0;
    const int earlier = NumberedOutputs(outputBase, highest);
    if (earlier == 1 && highest == 1) {
        if (!CanWriteFile(wxFileName(firstOutput)))
            return;
        if (ConfirmOverwrite(this, firstOutput) != wxID_YES)
            return;
    } else if (earlier > 0) {
        if (wxFileName::FileExists(firstOutput) && !CanWriteFile(wxFileName(firstOutput)))
            return;
        const wxString message = wxString::Format(
            "This folder already holds %d numbered file%s from an earlier run, up to %s.\n\n"
            "This run writes its images from number 1 on and overwrites those it writes again: the earlier files "
            "it does not overwrite stay mixed in with the new ones. Choose another output name or folder to keep "
            "them apart.\n\nExtract anyway?",
            earlier, earlier == 1 ? "" : "s", FileNameOf(OutputName(outputBase, highest)));
        wxMessageDialog question(this, message, "Warning", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
        question.SetIcon(LoadProgramIcon());
        if (question.ShowModal() != wxID_YES)
            return;
    }
    BeginBusy();
    StartWorker();
}

bool MainFrame::StartWorker()
{
    WorkerThread* worker = new WorkerThread(this, run);
    if (worker->Create() != wxTHREAD_NO_ERROR) {
        delete worker;  // a detached thread that never ran is not deleted by the library
        wxLogError("Can't create thread!");
        EndBusy();
        return false;
    }

    // No estimated or remaining time of the dialog's own: it would reckon
    // from the start of the run, and contradict the recent-speed estimate
    // shown in the text.
    // Laid out with as many lines as every later update has: the generic
    // dialog does not grow for a longer text, it cuts it.
    progressDialog = new wxProgressDialog("Progress", progressFirstLine + ProgressLines("", 0, 0, scanRate) + progressLastLine, 100, this,
                                          wxPD_CAN_ABORT | wxPD_ELAPSED_TIME);
    progressDialog->SetIcon(LoadProgramIcon());
    // The dialog disables the window; only its controls stay out of reach,
    // so that closing the window (which asks whether to cancel) still works.
    Enable();
    panel->Disable();

    run.Clear();
    scanRate.Clear();
    // The last run's window goes: this run may overwrite the files it shows.
    if (resultsFrame) {
        resultsFrame->Destroy();
        resultsFrame = nullptr;
    }
    lastResults.reset();
    runOutputPath = OutputPathFor(settings.inputPath, settings.outputPath);
    runReportPath = writeReport ? ReportNameFor(runOutputPath) : wxString();

    // The whole settings, so no field can be left behind on the way.
    worker->settings = settings;
    worker->settings.outputPath = runOutputPath;
    worker->settings.reportPath = runReportPath;
    // The desktop program always takes multi-picture files whole.
    worker->settings.wholeFiles = true;
    // The results window shows each image's facts, report or not.
    worker->settings.recordFacts = true;
    worker->settings.resume = resumeFrom;
    resumeFrom = ResumePoint();
    runSettings = worker->settings;
    runSettings.resume = ResumePoint();

    run.Started();
    if (worker->Run() != wxTHREAD_NO_ERROR) {
        // Nothing would ever close the dialog: undo everything and say so.
        run.Finished();
        delete worker;
        progressDialog->Destroy();
        progressDialog = nullptr;
        panel->Enable();
        EndBusy();
        wxLogError("Can't start thread!");
        return false;
    }
    progressTimer.StartOnce(progressTickMs);
    return true;
}

// --- While it runs --------------------------------------------------------------

void MainFrame::OnProgressTimer(wxTimerEvent& event)
{
    if (!progressDialog)
        return;
    // The status is copied under the lock and the lock let go before the
    // dialog is updated: Update runs nested events (the completion event, a
    // Cancel, this timer again) that take the same lock.
    const RunState::Progress progress = run.ReadProgress();
    // The timer is the rate's clock: the worker only stores where it is.
    scanRate.Add(SecondsNow(), progress.position);
    const wxString text = progressFirstLine +
                          ProgressLines(progress.text, progress.position, progress.length, scanRate) +
                          progressLastLine;

    progressTimer.StartOnce(progressTickMs);
    // The generic dialog of this toolkit turns into a modal "Close" box when
    // it reaches its maximum and waits there for the user, so the final 100
    // is shown as 99 until the completion event closes the dialog.
    const int value = std::clamp(progress.percent, 0, progressDialog->GetRange() - 1);
    if (!progressDialog->Update(value, text))
        run.RequestCancel();
    event.Skip();
}

void MainFrame::OnWorkerEvent(wxThreadEvent& event)
{
    if (event.GetInt() != -1) {
        run.SetPercent(event.GetInt());
        return;
    }
    progressTimer.Stop();
    if (progressDialog) {
        progressDialog->Destroy();
        progressDialog = nullptr;
        panel->Enable();
        wxWakeUpIdle();  // the result text is shown from the idle handler
        const RunState::Ending ending = run.ReadEnding();
        // A run that logged anything failed, even when Cancel came too.
        RunEnd end = RunEnd::Complete;
        if (!ending.firstError.empty())
            end = RunEnd::Failed;
        else if (ending.cancelled)
            end = RunEnd::Cancelled;
        // A cancelled run says how far it got.
        wxString stoppedAt;
        const RunState::Progress progress = run.ReadProgress();
        if (end == RunEnd::Cancelled && progress.length > 0)
            stoppedAt = BytesText(progress.position) + " of " + BytesText(progress.length) + " (" +
                        PercentText(progress.position, progress.length) + ")";
        DoNotify(RunEndNotice(end, ending.firstError, stoppedAt), RunEndIcon(end));
    }
    EndBusy();
    wxLog::FlushActive();
}

// --- After it ended -------------------------------------------------------------

void MainFrame::OnIdle(wxIdleEvent& event)
{
    // Once the dialog is gone the status text is the run's result, waiting
    // to be shown.
    if (!progressDialog && run.HasStatusText()) {
        wxLog::FlushActive();
        wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, ID_MESSAGE));
    }
    event.Skip();
}

void MainFrame::OnMessage(wxCommandEvent& WXUNUSED(event))
{
    if (progressDialog)
        return;
    const wxString statusText = run.TakeStatusText();
    if (!statusText.empty()) {
        const size_t split = statusText.find("\n\n");
        if (split == wxString::npos) {
            wxLogMessage("%s", statusText);
        } else {
            // One box: the summary or "Extraction failed." and below it, in
            // the same main text, the worker's messages that say why.
            wxString reasons;
            for (const wxString& line : SplitQuotedLines(statusText.Mid(split + 2)))
                reasons += (reasons.empty() ? "" : "\n") + line;
            wxLogError("%s", statusText.Left(split) + "\n\n" + reasons);
        }
        // The box first, the results window when it is closed: a box shown
        // at the next idle would open behind the results window. (The
        // target itself is flushed: FlushActive does nothing while events
        // are dispatched from a yield.)
        if (wxLog* target = wxLog::GetActiveTarget())
            target->Flush();
    }
    ShowResults();
}

bool MainFrame::GoOn()
{
    if (run.IsRunning() || runSettings.reportPath.empty())
        return false;
    ExtractionSettings resumed = runSettings;
    {
        const OpenedInput input = OpenInput(resumed.inputPath);
        if (!input.source)
            return false;
        if (!ReadResumePoint(resumed.reportPath, resumed, *input.source, input.length, resumed.resume))
            return false;
    }
    // The run goes on with the settings it was started with.
    settings = resumed;
    writeReport = true;
    TransferDataToWindow();
    resumeFrom = resumed.resume;
    BeginBusy();
    return StartWorker();
}

void MainFrame::ShowResults()
{
    RunResults results;
    results.cancelled = run.ReadEnding().cancelled;
    results.records = run.TakeRecords();
    if (results.records.Judged() == 0)
        return;
    results.outputFolder = FolderOf(runOutputPath.empty() ? settings.outputPath : runOutputPath);
    if (results.outputFolder.empty())
        results.outputFolder = wxGetCwd();
    results.reportPath = runReportPath;
    const bool canGoOn = results.cancelled && !runSettings.reportPath.empty();
    lastResults.reset();
    resultsFrame = new ResultsFrame(this, std::move(results));
    KeepResultsWhenClosed();
    if (canGoOn)
        resultsFrame->OfferToGoOn([this] { GoOn(); });
    resultsFrame->Show();
    resultsFrame->Raise();
}

void MainFrame::DoNotify(const wxString& text, int iconFlags)
{
    lastNotice = text;
    lastNoticeIcon = iconFlags;
    // The library's own popup does not wrap: a long first error would be cut.
    const wxString shown = WrapLongLines(text, 60);
    if (!notification) {
        wxLogWarning("%s", shown);
        return;
    }
    notification->SetMessage(shown);
    notification->SetFlags(iconFlags);
    // Without a notification service the native notice fails at once.
    if (!notification->Show(5))
        ShowNotice(wxGetApp().productName, shown, iconFlags, 5);
}

}  // namespace salvora
