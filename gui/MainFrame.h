#pragma once
// The one window of the desktop program: every setting of a run bound to a
// control, the file dialogs, and (MainFrameRun.cpp) the extraction runs on a
// worker thread behind a progress dialog.

#include <atomic>
#include <cstdint>
#include <vector>
#include <wx/frame.h>
#include <wx/weakref.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "ExtractionSettings.h"
#include "ImageRecord.h"
#include "ProgressFormat.h"
#include "WorkerGuard.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxNotificationMessageBase;
class wxPanel;
class wxProgressDialog;
class wxRadioButton;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;
class wxThreadEvent;

namespace salvora {

class ResultsFrame;

class MainFrame : public wxFrame {
public:
    MainFrame();
    ~MainFrame() override;

    // --- Window state (written by the application before the first show) ---
    wxString lastPath;
    ExtractionSettings settings;
    /// Write a report beside the output files (its name made from the output name).
    bool writeReport = true;
    /// The Filters group as typed (read into the settings when EXTRACT is pressed).
    wxString minSizeText, maxSizeText, minPixelsText;
    int embeddedChoice = 0;  ///< keep, skip, separate folder

    // --- Controls (owned by the window) ---
    wxPanel* panel = nullptr;
    wxTextCtrl* inputPathBox = nullptr;
    wxButton* browseInputButton = nullptr;
    wxTextCtrl* outputPathBox = nullptr;
    wxButton* browseOutputButton = nullptr;
    wxCheckBox* completeOnlyBox = nullptr;
    wxCheckBox* writeReportBox = nullptr;
    wxTextCtrl* minSizeBox = nullptr;
    wxTextCtrl* maxSizeBox = nullptr;
    wxTextCtrl* minPixelsBox = nullptr;
    wxCheckBox* dropJunkBox = nullptr;
    wxCheckBox* skipDuplicatesBox = nullptr;
    wxChoice* embeddedBox = nullptr;

    /// Reads the Filters group into the settings; logs and returns false for
    /// a value that cannot be used.
    bool ReadFilters();
    wxCheckBox* skipFirstBox = nullptr;
    wxCheckBox* skipEverySecondBox = nullptr;
    wxRadioButton* headerAnyButton = nullptr;
    wxRadioButton* headerJfifButton = nullptr;
    wxRadioButton* headerExifButton = nullptr;
    wxCheckBox* segmentedBox = nullptr;
    wxStaticText* segmentSizeLabel = nullptr;
    wxTextCtrl* segmentSizeBox = nullptr;
    wxStaticText* gapSizeLabel = nullptr;
    wxTextCtrl* gapSizeBox = nullptr;
    wxCheckBox* reverseBox = nullptr;
    wxCheckBox* sqliteBox = nullptr;
    wxButton* extractButton = nullptr;
    wxButton* quitButton = nullptr;
    wxButton* helpButton = nullptr;

    // --- Worker side (MainFrameRun.cpp) ---
    /// Called by the worker thread: stores the status text and percent.
    void UpdateStatus(const wxString& text, int percent);
    /// Called by the worker thread on every progress report: where the scan
    /// is, of how many bytes (no lock: two relaxed stores).
    void UpdatePosition(int64_t position, int64_t length);
    /// Called by the worker thread: has the user pressed Cancel?
    bool IsCancelRequested();
    bool StartWorker();
    void DoNotify(const wxString& text, int iconFlags);
    /// The last notice shown, for the tests.
    wxString lastNotice;
    int lastNoticeIcon = 0;
    /// Called by the worker thread after its last use of this window.
    void WorkerFinished();
    /// Called by the worker thread with each image's record as it is done.
    void RecordImage(const ImageRecord& record);
    /// Called by the worker thread before its completion event: how the run
    /// ended, and the first message it logged (empty when none: a success).
    void RunEnded(bool cancelled, const wxString& firstError);

    // --- Run state (MainFrameRun.cpp) ---
    wxNotificationMessageBase* notification = nullptr;
    wxCriticalSection statusLock;   // lock order: statusLock, percentLock, cancelLock
    wxString statusText;
    wxProgressDialog* progressDialog = nullptr;
    bool cancelRequested = false;
    wxCriticalSection cancelLock;
    int statusPercent = 0;
    wxCriticalSection percentLock;
    std::atomic<int64_t> scanPosition{0};
    std::atomic<int64_t> scanLength{0};
    /// The scan's recent speed, sampled by the progress timer (main thread only).
    RecentRate scanRate;
    wxTimer progressTimer;
    /// The records of the run's images, for the results window (under recordsLock).
    wxCriticalSection recordsLock;
    std::vector<ImageRecord> runRecords;
    bool runCancelled = false;
    wxString runFirstError;
    wxString runReportPath;
    /// The results window of the last run, while it is open.
    wxWeakRef<ResultsFrame> resultsFrame;
    /// Opens the results window of the run that just ended, when it judged any image.
    void ShowResults();
    /// Declared last so it is destroyed first: a window destroyed during a
    /// run stops the worker and waits for it while the state above still exists.
    WorkerGuard workerGuard{cancelLock, cancelRequested};

    // --- Handlers ---
    void OnBrowseInput(wxCommandEvent& event);
    void OnBrowseOutput(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnSegmentedData(wxCommandEvent& event);
    void OnSqliteDatabase(wxCommandEvent& event);
    void OnUpdateSegmentControls(wxUpdateUIEvent& event);
    void OnUpdateExtract(wxUpdateUIEvent& event);
    void OnHeaderType(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnShow(wxShowEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnTextEnter(wxCommandEvent& event);
    /// A file dropped on the window: the input, or the output when dropped on its box.
    void TakeDroppedPath(const wxString& path, bool asOutput);
    // Worker side (MainFrameRun.cpp)
    void OnExtract(wxCommandEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnProgressTimer(wxTimerEvent& event);
    void OnWorkerEvent(wxThreadEvent& event);
    void OnMessage(wxCommandEvent& event);

private:
    void BuildLayout();
    wxDECLARE_EVENT_TABLE();
};

}  // namespace salvora
