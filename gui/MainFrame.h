#pragma once
// The one window of the desktop program: every setting of a run bound to a
// control, the file dialogs, and (MainFrameRun.cpp) the extraction runs on a
// worker thread behind a progress dialog.

#include <initializer_list>
#include <memory>
#include <wx/frame.h>
#include <wx/weakref.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "ExtractionSettings.h"
#include "ProgressFormat.h"
#include "RunState.h"

class wxButton;
class wxCheckBox;
class wxMenu;
class wxChoice;
class wxNotificationMessageBase;
class wxPanel;
class wxProgressDialog;
class wxRadioButton;
class wxSpinCtrl;
class wxSizer;
class wxStaticBox;
class wxStaticBoxSizer;
class wxStaticText;
class wxTextCtrl;
class wxThreadEvent;

namespace salvora {

class ResultsFrame;
struct RunResults;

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
    int namesChoice = 0;     ///< numbers, date taken, date taken in a folder per day or per camera

    // --- Controls (owned by the window) ---
    wxPanel* panel = nullptr;
    wxTextCtrl* inputPathBox = nullptr;
    wxButton* browseInputButton = nullptr;
    wxTextCtrl* outputPathBox = nullptr;
    wxButton* browseOutputButton = nullptr;
    /// The names the run will write ("Files: pic00001.jpg, ... in /x").
    wxStaticText* outputNamesText = nullptr;
    void UpdateOutputNames();
    wxCheckBox* completeOnlyBox = nullptr;
    wxCheckBox* writeReportBox = nullptr;
    wxTextCtrl* minSizeBox = nullptr;
    wxTextCtrl* maxSizeBox = nullptr;
    wxTextCtrl* minPixelsBox = nullptr;
    wxCheckBox* dropJunkBox = nullptr;
    wxCheckBox* skipDuplicatesBox = nullptr;
    wxCheckBox* fragmentsBox = nullptr;
    wxCheckBox* freeSpaceBox = nullptr;
    wxChoice* embeddedBox = nullptr;
    wxChoice* namesBox = nullptr;
    /// The threads a run carves on (one per core unless changed).
    wxSpinCtrl* threadsBox = nullptr;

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

    /// Keeps the window within a screen this many pixels high: the groups
    /// and the buttons scroll, so EXTRACT stays reachable.
    void FitToHeight(int available);

    // --- Runs (MainFrameRun.cpp) ---
    bool StartWorker();
    /// Goes on with the last run from where it was cancelled, as the
    /// console program's --resume does, from its report; logs why it cannot.
    bool GoOn();
    /// The settings the last run was started with (the output and report
    /// names resolved), for going on with it.
    ExtractionSettings runSettings;
    void DoNotify(const wxString& text, int iconFlags);
    /// The last notice shown, for the tests.
    wxString lastNotice;
    int lastNoticeIcon = 0;

    // --- Run state (MainFrameRun.cpp) ---
    wxNotificationMessageBase* notification = nullptr;
    wxProgressDialog* progressDialog = nullptr;
    /// The scan's recent speed, sampled by the progress timer (main thread only).
    RecentRate scanRate;
    wxTimer progressTimer;
    wxString runReportPath;
    /// The output name of the last run started: a folder given as output resolved to a name inside it.
    wxString runOutputPath;
    /// Where the next run started goes on from (GoOn), else inactive.
    ResumePoint resumeFrom;
    /// The results window of the last run, while it is open.
    wxWeakRef<ResultsFrame> resultsFrame;
    /// Opens the results window of the run that just ended, when it judged any image.
    void ShowResults();

    // --- Earlier results (MainFrameReports.cpp) ---
    /// Reads a report of this program into a results window; logs why it cannot.
    bool OpenReport(const wxString& path);
    /// Opens the last results window again after it was closed.
    void ShowLastResults();
    bool HasLastResults() const;
    /// The results of the last window closed, until a new one opens.
    std::unique_ptr<RunResults> lastResults;
    int showLastResultsId = wxID_NONE;
    /// All the worker thread shares with the window. Declared last so it is
    /// destroyed first: a window destroyed during a run stops the worker and
    /// waits for it while the rest of the window still exists.
    RunState run;

    // --- Handlers ---
    using FileChooser = int (*)(wxWindow*, const wxString&, wxString&, wxString&, const wxString&);
    void Browse(wxString ExtractionSettings::*path, FileChooser choose, const wxString& filter, const wxString& title);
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
    // The layout, a part for each group of the window, top to bottom.
    void BuildLayout();
    void AddResultsMenuItems(wxMenu* fileMenu);
    void ChooseReport();
    void ShowResultsWindow(RunResults results);
    void KeepResultsWhenClosed();
    wxStaticBoxSizer* BuildInputGroup();
    wxStaticBoxSizer* BuildOutputGroup();
    wxStaticBoxSizer* BuildHeaderSkippingGroup();
    wxStaticBoxSizer* BuildHeaderTypeGroup();
    wxStaticBoxSizer* BuildSegmentGroup();
    wxStaticBoxSizer* BuildFiltersGroup();
    wxSizer* BuildButtonRow();
    /// Bold group titles over plain controls, bold EXTRACT and QUIT.
    void SetLayoutFonts(std::initializer_list<wxStaticBoxSizer*> groups);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace salvora
