// The results of earlier runs in the main window: File > Open report reads
// a report this program wrote (the console's or the desktop's) into the
// results window, and File > Show last results opens the last results again
// after their window was closed.

#include <memory>

#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "FilePaths.h"
#include "MainFrame.h"
#include "ReportRecords.h"
#include "ResultsFrame.h"

namespace salvora {

void MainFrame::AddResultsMenuItems(wxMenu* fileMenu)
{
    // The id is made at run time and kept in the member, so the menu entry and both bindings below
    // refer to the same command.
    showLastResultsId = wxWindow::NewControlId();
    fileMenu->Insert(0, wxID_OPEN, "&Open report...\tCtrl+O", "Look at the results of an earlier run from its report");
    fileMenu->Insert(1, showLastResultsId, "Show &last results\tCtrl+L", "Open the results window of the last run again");
    fileMenu->InsertSeparator(2);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ChooseReport(); }, wxID_OPEN);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ShowLastResults(); }, showLastResultsId);
    // The entry greys out during a run; OpenReport tests the same condition again, for callers
    // that do not come through the menu.
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(!run.IsRunning()); }, wxID_OPEN);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(HasLastResults()); }, showLastResultsId);
}

void MainFrame::ChooseReport()
{
    wxFileDialog dialog(this, "Open a report", lastPath, wxEmptyString,
                        "Reports (*.xml)|*.xml|All Files (*.*)|*.*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The folder is remembered before the report is read, so the next dialog starts there even
    // when this report turns out to be unusable.
    lastPath = FolderOf(dialog.GetPath());
    OpenReport(dialog.GetPath());
}

bool MainFrame::OpenReport(const wxString& path)
{
    if (run.IsRunning())
        return false;
    RunResults results;
    ReportSummary summary;
    wxString why;
    wxString firstFolder;
    // Records go into a local result as they are read, so a failed read leaves the open window and
    // the kept results as they were. The output folder comes from the first record that has a name
    // with a folder and is not marked wouldBeName: /x/pic00001.jpg gives /x.
    const bool read = ReadReportRecords(
        path,
        [&results, &firstFolder](const ImageRecord& record) {
            results.records.Add(record);
            if (firstFolder.empty() && !record.name.empty() && !record.wouldBeName)
                firstFolder = FolderOf(record.name);
        },
        summary, why);
    if (!read) {
        wxLogError("Error - Cannot open this report: %s.\n%s", why, path);
        return false;
    }
    results.records.MarkMissingFiles();
    results.reportPath = path;
    // With no such record, the folder of the report itself stands in.
    results.outputFolder = firstFolder.empty() ? FolderOf(path) : firstFolder;
    results.cancelled = summary.status == "interrupted";
    ShowResultsWindow(std::move(results));
    return true;
}

bool MainFrame::HasLastResults() const
{
    return resultsFrame || lastResults;
}

// Kept results get a new window; a window that still exists is only shown and raised, keeping its
// state.
void MainFrame::ShowLastResults()
{
    if (!resultsFrame && lastResults) {
        std::unique_ptr<RunResults> results = std::move(lastResults);
        ShowResultsWindow(std::move(*results));
        return;
    }
    if (resultsFrame) {
        resultsFrame->Show();
        resultsFrame->Raise();
    }
}

void MainFrame::ShowResultsWindow(RunResults results)
{
    if (resultsFrame) {
        resultsFrame->Destroy();
        // Destroying a frame is deferred to idle time, so the weak reference would still point at
        // the old window; it is cleared by hand.
        resultsFrame = nullptr;
    }
    lastResults.reset();
    resultsFrame = new ResultsFrame(this, std::move(results));
    KeepResultsWhenClosed();
    resultsFrame->Show();
    resultsFrame->Raise();
}

// The callback belongs to one frame object, so it must be set again for each new ResultsFrame, as
// ShowResults also does.
void MainFrame::KeepResultsWhenClosed()
{
    resultsFrame->giveBack = [this](RunResults results) {
        lastResults = std::make_unique<RunResults>(std::move(results));
    };
}

}  // namespace salvora
