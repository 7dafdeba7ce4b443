#pragma once
// The window that shows what a run recovered: a grid of thumbnails, a filter
// and an order, the selected image's record, and buttons that open the
// output folder and the report.

#include <functional>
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
    wxStaticText* countText = nullptr;
    wxTextCtrl* detailsBox = nullptr;
    wxButton* openFolderButton = nullptr;
    wxButton* openReportButton = nullptr;

    wxButton* goOnButton = nullptr;  ///< shown after a cancelled run with a report

    /// Shows "Go on", which calls goOn (the main window resumes the run).
    void OfferToGoOn(std::function<void()> goOn);

    /// The commands of an image's right-click menu.
    enum ItemCommand { kOpenImage = wxID_HIGHEST + 100, kShowInFolder, kCopyPath, kCopyOffset };
    /// The right-click menu of an image.
    wxMenu* ItemMenu() const;
    /// Does what a command of the menu does to item.
    void DoItemCommand(size_t item, int command);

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
    void OnCloseWindow(wxCloseEvent& event);

    wxString outputFolder;
    wxString reportPath;
    bool cancelled = false;
};

}  // namespace salvora
