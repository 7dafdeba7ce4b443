/*
 * Builds the results window and joins its controls to the one ResultsModel it owns. Records move
 * into the model when the window is made; from then on the grid, the details pane, the count and
 * the preview read them through it. A changed filter or order goes to the model first, then to the
 * count and the grid, which must be told that its rows have changed. Menu commands gather what
 * they need from the selected items in one pass and then act on it. On closing, the records can be
 * handed back to whoever opened the window, once everything that still reads them has stopped.
 */
#include "ResultsFrame.h"

#include <algorithm>
#include <utility>

#include <memory>

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/menu.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "FilePaths.h"
#include "Launcher.h"
#include "MainApp.h"
#include "Platform.h"
#include "PreviewFrame.h"
#include "ResultsGrid.h"

namespace salvora {

ResultsFrame::ResultsFrame(wxWindow* parent, RunResults results)
    : model(std::move(results.records)),
      outputFolder(results.outputFolder),
      reportPath(results.reportPath),
      cancelled(results.cancelled)
{
    const wxString title = wxGetApp().productName + (results.cancelled ? " - Recovered images (extraction cancelled)"
                                                                       : " - Recovered images");
    // The base class was default-constructed, so the native window exists only from here on. Every
    // child made with this as its parent has to come later.
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxSize(1000, 680));
    SetIcons(LoadProgramIcons());

    auto* panel = new wxPanel(this);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticText(panel, wxID_ANY, "&Show:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    // The position of each text is its meaning: OnView turns the selected index into a
    // ResultFilter through an array in the same order. A new entry needs the count of 6 changed
    // here and there too.
    const wxString filters[] = {"All images", "Decodes", "Did not decode", "Cut off", "Embedded", "Rejected by a filter"};
    filterBox = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 6, filters);
    filterBox->SetSelection(0);
    top->Add(filterBox, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 15);
    top->Add(new wxStaticText(panel, wxID_ANY, "S&ort by:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    // Matched by index to the ResultSort array in OnView, with its count of 7.
    const wxString sorts[] = {"Number", "Size", "Offset", "EXIF date", "Largest first", "Newest first",
                              "Most pixels first"};
    sortBox = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 7, sorts);
    sortBox->SetSelection(0);
    top->Add(sortBox, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 15);
    // A narrow window shortens the count with an ellipsis rather than
    // cutting it off unmarked.
    countText = new wxStaticText(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    countText->SetMinSize(countText->GetTextExtent("100000 of 100000 images"));
    top->Add(countText, 1, wxALIGN_CENTER_VERTICAL);
    openFolderButton = new wxButton(panel, wxID_ANY, "Open &folder");
    top->Add(openFolderButton, 0, wxLEFT, 5);
    goOnButton = new wxButton(panel, wxID_ANY, "&Go on");
    goOnButton->SetToolTip("Go on from where the run was cancelled, as recorded in its report");
    goOnButton->Hide();
    top->Add(goOnButton, 0, wxLEFT, 5);
    openReportButton = new wxButton(panel, wxID_ANY, "Open &report");
    // Looked up once, when the window is made; a report written later does not enable the button.
    openReportButton->Enable(!reportPath.empty() && wxFileName::FileExists(reportPath));
    top->Add(openReportButton, 0, wxLEFT, 5);

    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    grid = new ResultsGrid(panel, model);
    middle->Add(grid, 1, wxEXPAND);
    detailsBox = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(330, -1),
                                wxTE_MULTILINE | wxTE_READONLY);
    middle->Add(detailsBox, 0, wxEXPAND | wxLEFT, 8);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(top, 0, wxEXPAND | wxALL, 8);
    // This call creates rangesButton and the other gallery controls, so it has to come before
    // BindGallery and UpdateCount, which use them without a check.
    column->Add(MakeGalleryBar(panel), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    column->Add(middle, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    panel->SetSizer(column);
    // Never so small that the details pane covers the grid.
    SetMinClientSize(column->GetMinSize());
    // The grid comes first: it has the focus when the window opens.
    grid->MoveBeforeInTabOrder(filterBox);
    grid->SetFocus();
    // Esc and Ctrl+W close the window.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // The hook sees a key before the focused child does, so both shortcuts work from the grid
        // and from the details pane. Modifiers are compared for equality: Shift+Esc does not close
        // the window. Any other key must be skipped, or no child would receive it.
        const bool escape = event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE;
        const bool ctrlW = event.GetKeyCode() == 'W' && event.GetModifiers() == wxMOD_CONTROL;
        if (escape || ctrlW) {
            Close();
            return;
        }
        event.Skip();
    });

    filterBox->Bind(wxEVT_CHOICE, &ResultsFrame::OnView, this);
    sortBox->Bind(wxEVT_CHOICE, &ResultsFrame::OnView, this);
    openFolderButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { LaunchDefault(outputFolder); });
    openReportButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { LaunchDefault(reportPath); });
    grid->onSelect = [this](size_t item) { ShowDetails(item); };
    grid->onOpen = [this](size_t item) { OpenPreview(item); };
    grid->onMenu = [this](size_t item, const wxPoint& where) {
        // Showing a popup menu does not take it over, so the pointer deletes it. The choice comes
        // back as a return value, wxID_NONE when the menu was dismissed, and no menu event has to
        // be bound.
        std::unique_ptr<wxMenu> menu(ItemMenu());
        const int command = grid->GetPopupMenuSelectionFromUser(*menu, where);
        // The grid keeps the selection under a right click: the menu acts on all of it.
        std::vector<size_t> items = grid->SelectedItems();
        if (items.empty())
            items.push_back(item);
        if (command != wxID_NONE)
            DoItemsCommand(items, command);
    };

    BindGallery();
    Bind(wxEVT_CLOSE_WINDOW, &ResultsFrame::OnCloseWindow, this);

    UpdateCount();
    // Items() is one past the last valid index, which ShowDetails takes as "nothing selected" and
    // answers with a hint.
    ShowDetails(model.Items());
    grid->ViewChanged();
}

// With giveBack set, the records move out of the model, so their readers go first: the duplicate
// search is joined and the preview deleted. Skipping the event at the end leaves the destruction
// of the window to the default handler.
void ResultsFrame::OnCloseWindow(wxCloseEvent& event)
{
    // The results outlive the window: whoever opened it can show them again.
    if (giveBack) {
        StopFindingDuplicates();  // it reads the records that leave
        delete preview.get();  // it shows records that leave with the results
        RunResults results;
        results.records = model.TakeRecords();
        results.outputFolder = outputFolder;
        results.reportPath = reportPath;
        results.cancelled = cancelled;
        giveBack(std::move(results));
        // Cleared so that a second close event cannot hand over the model again, now that it is
        // empty. The grid is then told to drop the rows it had.
        giveBack = nullptr;
        grid->ViewChanged();
    }
    event.Skip();
}

void ResultsFrame::OfferToGoOn(std::function<void()> goOn)
{
    // The handler holds its own copy of goOn, so whatever that refers to must last as long as this
    // window can be clicked.
    goOnButton->Bind(wxEVT_BUTTON, [goOn](wxCommandEvent&) { goOn(); });
    goOnButton->Show();
    Layout();
}

// Builds the menu from two counts, the selected items that have a file and those that have a name;
// an offset exists for every record. With three selected, one of them without a name, it offers
// "Copy 2 paths" and "Copy 3 offsets". The caller owns the menu returned.
wxMenu* ResultsFrame::ItemMenu() const
{
    const std::vector<size_t> items = grid->SelectedItems();
    size_t withFile = 0, named = 0;
    for (size_t item : items) {
        withFile += model.HasFile(item) ? 1 : 0;
        named += model.Name(item).empty() ? 0 : 1;
    }
    auto* menu = new wxMenu();
    if (items.size() <= 1) {
        menu->Append(kOpenImage, "&Open with the system viewer");
        menu->Append(kShowInFolder, "Show in &folder");
        menu->AppendSeparator();
        menu->Append(kCopyPath, "Copy &path");
        menu->Append(kCopyOffset, "Copy offs&et");
    } else {
        // With 12 files selected the label reads "(10 at most)" and the entry is disabled below;
        // with 10 it names the number and stays enabled.
        menu->Append(kOpenImage, withFile > kMostOpenedAtOnce
                                     ? wxString::Format("&Open with the system viewer (%zu at most)", kMostOpenedAtOnce)
                                     : wxString::Format("&Open %zu with the system viewer", withFile));
        menu->Append(kShowInFolder, "Show in &folder");
        menu->AppendSeparator();
        menu->Append(kCopyPath, wxString::Format("Copy %zu &paths", named));
        menu->Append(kCopyOffset, wxString::Format("Copy %zu offs&ets", items.size()));
        menu->Enable(kOpenImage, withFile > 0 && withFile <= kMostOpenedAtOnce);
    }
    // An empty selection says nothing about the image that was clicked, so its entries stay
    // enabled; DoItemsCommand checks that item itself.
    if (!items.empty()) {
        menu->Enable(kShowInFolder, withFile > 0);
        if (items.size() == 1)
            menu->Enable(kOpenImage, withFile > 0);
        menu->Enable(kCopyPath, named > 0);
    }
    return menu;
}

void ResultsFrame::DoItemCommand(size_t item, int command)
{
    DoItemsCommand({item}, command);
}

void ResultsFrame::DoItemsCommand(const std::vector<size_t>& items, int command)
{
    std::vector<size_t> withFile;
    wxString copied;
    for (size_t item : items) {
        // An index past the model is passed over, so one stale item does not stop the command for
        // the others.
        if (item >= model.Items())
            continue;
        if (model.HasFile(item))
            withFile.push_back(item);
        // The line break goes before each entry but the first, so the copied text does not end in
        // an empty line.
        if (command == kCopyPath && !model.Name(item).empty())
            copied += (copied.empty() ? "" : "\n") + model.Name(item);
        else if (command == kCopyOffset)
            copied += (copied.empty() ? "" : "\n") + wxString::Format("%lld", (long long)model.Record(item).headerOffset);
    }
    switch (command) {
    case kOpenImage:
        // The limit is tested again because this can be reached without the menu. Past it nothing
        // is opened, not the first ten.
        if (withFile.size() <= kMostOpenedAtOnce)
            for (size_t item : withFile)
                OpenItem(item);
        return;
    case kShowInFolder: {
        // The file managers reached this way open a folder, not a file in it.
        std::vector<wxString> folders;
        // Folders are opened in the order they are first met: five images spread over two folders
        // open two windows.
        for (size_t item : withFile) {
            const wxString folder = FolderOf(model.Name(item));
            if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
                folders.push_back(folder);
                LaunchDefault(folder);
            }
        }
        return;
    }
    case kCopyPath:
    case kCopyOffset:
        break;
    default:
        return;
    }
    // Nothing gathered leaves the clipboard with what it held.
    if (copied.empty())
        return;
    if (wxTheClipboard->Open()) {
        // The clipboard takes ownership of the data object, so it must not be deleted here.
        wxTheClipboard->SetData(new wxTextDataObject(copied));
        wxTheClipboard->Flush();  // keep the text after the program ends
        wxTheClipboard->Close();
    }
}

void ResultsFrame::OpenItem(size_t item)
{
    if (item < model.Items() && model.HasFile(item))
        LaunchDefault(model.Name(item));
}

void ResultsFrame::OnView(wxCommandEvent&)
{
    const ResultFilter filters[] = {ResultFilter::All, ResultFilter::Decodes, ResultFilter::DoesNotDecode,
                                    ResultFilter::CutOff, ResultFilter::Embedded, ResultFilter::NotKept};
    const ResultSort sorts[] = {ResultSort::Number,         ResultSort::Size,           ResultSort::Offset,
                                ResultSort::Date,           ResultSort::SizeDescending, ResultSort::DateDescending,
                                ResultSort::PixelsDescending};
    // A choice without a selection returns -1, which max turns into the first entry; the remainder
    // keeps the index inside the arrays, whose lengths are the 6 and the 7.
    model.SetView(filters[std::max(0, filterBox->GetSelection()) % 6], sorts[std::max(0, sortBox->GetSelection()) % 7]);
    UpdateCount();
    grid->ViewChanged();
}

void ResultsFrame::ShowDetails(size_t item)
{
    if (item >= model.Items()) {
        detailsBox->ChangeValue(model.KeptItems() == 0 ? wxString("No image file was left by this run.")
                                                   : wxString("Select an image to see where it came from."));
        return;
    }
    // Record returns an unpacked copy, so filling in the duplicate below changes only what is
    // displayed. The number the run itself found wins; the model is asked only when that is 0.
    ResultRecord record = model.Record(item);
    if (record.duplicateOf == 0)
        record.duplicateOf = model.DuplicateOf(item);
    detailsBox->ChangeValue(DetailsText(record, model.Width(item), model.Height(item), model.Preview(item)));
}

// Writes a line such as "12 of 340 images shown; 900 headers judged; 3 hidden". Run it after each
// change of view, ranges or hidden images, since nothing else refreshes it.
void ResultsFrame::UpdateCount()
{
    rangesButton->SetLabel(model.Ranges().Any() ? "F&ilter (on)..." : "F&ilter...");
    if (model.Filter() == ResultFilter::NotKept) {
        UpdateNotKeptCount();
        return;
    }
    countText->SetLabel(wxString::Format("%zu of %zu images shown", model.Rows(), model.KeptItems()) + RangesText() +
                        wxString::Format("; %zu header%s judged", model.Judged(), model.Judged() == 1 ? "" : "s") +
                        (model.HiddenCount() > 0 ? wxString::Format("; %zu hidden", model.HiddenCount())
                                                 : wxString()));
}

// Counted and listed differ once a run rejects more than the store lists: 250000 counted with
// 100000 listed gives "250000 not kept (the first 100000 listed)".
void ResultsFrame::UpdateNotKeptCount()
{
    wxString text = wxString::Format("%zu not kept", model.NotKeptCounted());
    if (model.NotKeptCounted() > model.NotKeptItems())
        text += wxString::Format(" (the first %zu listed)", model.NotKeptItems());
    countText->SetLabel(text + RangesText() + wxString::Format("; %zu header%s judged", model.Judged(), model.Judged() == 1 ? "" : "s"));
}

}  // namespace salvora
