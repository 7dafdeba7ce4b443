#pragma once
// The window that shows what a run recovered: a grid of thumbnails, a filter
// and an order, the selected image's record, and buttons that open the
// output folder and the report.

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <wx/frame.h>
#include <wx/weakref.h>

#include "ResultStore.h"
#include "ResultsModel.h"

class wxButton;
class wxSizer;
class wxMenu;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

namespace salvora {

class PreviewFrame;
class ResultsGrid;

/// What a run leaves for the results window.
struct RunResults {
    ResultStore records;  ///< the images kept, in number order, and the count of headers judged
    wxString outputFolder;
    wxString reportPath;  ///< empty when no report was written
    bool cancelled = false;
};

class ResultsFrame : public wxFrame {
public:
    ResultsFrame(wxWindow* parent, RunResults results);
    /// Closes the preview first: it shows the model of this window.
    ~ResultsFrame() override;

    ResultsModel model;
    ResultsGrid* grid = nullptr;
    wxChoice* filterBox = nullptr;
    wxChoice* sortBox = nullptr;
    wxButton* rangesButton = nullptr;  ///< "Filter...": size, pixel and date ranges, duplicates
    wxStaticText* countText = nullptr;
    wxTextCtrl* detailsBox = nullptr;
    wxButton* openFolderButton = nullptr;
    wxButton* openReportButton = nullptr;

    wxButton* goOnButton = nullptr;  ///< shown after a cancelled run with a report

    /// Shows "Go on", which calls goOn (the main window resumes the run).
    void OfferToGoOn(std::function<void()> goOn);

    /// The commands of an image's right-click menu.
    enum ItemCommand { kOpenImage = wxID_HIGHEST + 100, kShowInFolder, kCopyPath, kCopyOffset };
    /// Opened at once from the menu at most; more selected disable "Open".
    static constexpr size_t kMostOpenedAtOnce = 10;
    /// The right-click menu of the selected images: its commands act on
    /// every one of them, and what cannot apply to any is disabled.
    wxMenu* ItemMenu() const;
    /// Does what a command of the menu does to item.
    void DoItemCommand(size_t item, int command);
    /// Does what a command of the menu does to each of items (in their
    /// order): opens each, shows each folder once, copies the paths or the
    /// offsets a line each.
    void DoItemsCommand(const std::vector<size_t>& items, int command);

    /// Narrows the view to the ranges. Duplicates are looked for, once, on a
    /// thread of their own the first time they are asked for; the view
    /// follows when they are found.
    void SetRanges(const ResultRanges& ranges);
    /// Duplicates are being looked for.
    bool FindingDuplicates() const { return findingDuplicates; }

    /// Opens an item's file in the desktop's viewer.
    void OpenItem(size_t item);

    /// The gallery: a preview of an image, several selected, saved or hidden.
    wxChoice* thumbnailSizeBox = nullptr;
    wxButton* saveSelectedButton = nullptr;
    wxButton* hideButton = nullptr;
    wxButton* showHiddenButton = nullptr;
    wxStaticText* selectionText = nullptr;
    wxWeakRef<PreviewFrame> preview;
    /// Opens (or moves) the preview to an item; it follows the grid's order.
    void OpenPreview(size_t item);
    /// What saving the selected images did.
    struct SaveOutcome {
        std::vector<wxString> written;  ///< the copies, in the order of the view
        std::vector<wxString> failed;   ///< a line for each image not copied: path and reason
        wxString recordsFile;           ///< the report's records of the copies, when a report exists
    };
    /// Copies the selected images into folder, never over a file there: a
    /// name already taken gets " (2)", " (3)"... before its extension. With a
    /// report, its records of those images go beside them in a small report.
    SaveOutcome SaveSelectedTo(const wxString& folder);
    /// Leaves the selected images out of the grid until ShowHiddenAgain.
    void HideSelected();
    void ShowHiddenAgain();
    /// The thumbnail sizes offered, smallest first.
    static const std::vector<int>& ThumbnailSides();
    /// Called when the window is closed with what it showed, so that it can
    /// be shown again; the window is empty afterwards.
    std::function<void(RunResults)> giveBack;

private:
    void OnView(wxCommandEvent& event);
    void ShowDetails(size_t item);
    void UpdateCount();
    wxSizer* MakeGalleryBar(wxWindow* panel);
    void BindGallery();
    void UpdateGallery();
    void AskAndSaveSelected();
    void UpdateNotKeptCount();
    /// What the count adds for the ranges set, or nothing.
    wxString RangesText() const;
    void OnCloseWindow(wxCloseEvent& event);
    void AskForRanges();
    void StartFindingDuplicates();
    void StopFindingDuplicates();

    wxString outputFolder;
    wxString reportPath;
    bool cancelled = false;
    std::thread duplicateThread;
    std::atomic<bool> stopDuplicates{false};
    bool findingDuplicates = false;
};

}  // namespace salvora
