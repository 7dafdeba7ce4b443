// The gallery side of the results window: the preview, the thumbnail size,
// saving copies of the selected images and hiding images.

#include <fstream>
#include <memory>
#include <string>
#include <unordered_set>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "DuplicateFinder.h"
#include "FilePaths.h"
#include "FilterDialog.h"
#include "PreviewFrame.h"
#include "ResultsFrame.h"
#include "ResultsGrid.h"

namespace salvora {

namespace {

// The name in folder for a copy of file: its own name, or with " (2)",
// " (3)"... before the extension while that is taken.
wxString FreeName(const wxString& folder, const wxString& name, int attempt)
{
    // Attempt 1 gives the name unchanged; attempt 2 turns "a.jpg" into "a (2).jpg", as GetName
    // leaves the extension out.
    wxFileName target(folder, name);
    if (attempt > 1)
        target.SetName(target.GetName() + wxString::Format(" (%d)", attempt));
    return target.GetFullPath();
}

// Creates a file that did not exist (never opens one that does) under the
// first free name; returns its path, or empty with reason set.
wxString CreateNew(const wxString& folder, const wxString& name, wxFile& file, wxString& reason)
{
    // On success the file is left open for writing, and the caller fills and closes it. The bound
    // ends the search after 9999 names.
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const wxString path = FreeName(folder, name, attempt);
        if (wxFileName::Exists(path))
            continue;
        // Silences the library's own error messages; failures travel to the caller through reason.
        wxLogNull quiet;
        if (file.Create(path, false))  // exclusive: fails if the name was just taken
            return path;
        // Tells two failures apart. If the path exists now, another program took the name in
        // between and the next number is tried. If not, the folder itself refuses new files, and
        // trying thousands of names would not help.
        if (!wxFileName::Exists(path)) {
            reason = wxSysErrorMsgStr(wxSysErrorCode());
            return wxEmptyString;
        }
    }
    reason = "no free name";
    return wxEmptyString;
}

// Copies in blocks of 1 MiB, so the size of an image does not matter for memory. The target must
// already be open and is closed only on success; after a failure the caller has to close and
// delete the partial file.
bool CopyInto(const wxString& source, wxFile& target, wxString& reason)
{
    wxLogNull quiet;
    wxFile in;
    if (!in.Open(source)) {
        reason = wxSysErrorMsgStr(wxSysErrorCode());
        return false;
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = in.Read(buffer.data(), buffer.size());
        if (got == wxInvalidOffset) {
            reason = wxSysErrorMsgStr(wxSysErrorCode());
            return false;
        }
        if (got == 0)
            break;
        // A short write counts as a failure, since the copy would lack bytes.
        if (target.Write(buffer.data(), size_t(got)) != size_t(got)) {
            reason = wxSysErrorMsgStr(wxSysErrorCode());
            return false;
        }
    }
    // Some write errors, such as a full disk, can show up only when buffered data is forced out,
    // so the copy counts as done only after both calls succeed.
    if (!target.Flush() || !target.Close()) {
        reason = wxSysErrorMsgStr(wxSysErrorCode());
        return false;
    }
    return true;
}

// Turns XML entities back into characters so that a name in the report can be compared byte for
// byte with a UTF-8 path. It makes a single pass and does not look at its own output again:
// "&amp;lt;" becomes "&lt;", not "<". Entities it does not know are copied as written.
std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const size_t end = text.find(';', i);
        // An ampersand with no semicolon after it starts no entity; the rest of the text is taken
        // as it is.
        if (end == std::string::npos) {
            out += text.substr(i);
            break;
        }
        const std::string entity = text.substr(i + 1, end - i - 1);
        if (entity == "amp")
            out += '&';
        else if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (!entity.empty() && entity[0] == '#') {
            // Both numeric forms are read: "#xE9" skips two characters and parses base 16, "#233"
            // skips one and parses base 10. Each gives 233, written out as the two UTF-8 bytes of
            // that character.
            const unsigned long code = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X')
                                           ? std::strtoul(entity.c_str() + 2, nullptr, 16)
                                           : std::strtoul(entity.c_str() + 1, nullptr, 10);
            out += wxString(wxUniChar(unsigned(code))).utf8_string();
        } else
            out += text.substr(i, end - i + 1);
        // Lands on the semicolon; the loop's own increment then steps past it.
        i = end;
    }
    return out;
}

// The report with only the records of the named files: its text before the
// first record, those records as written, and the closing tag. Returns the
// number of records kept, or -1 when the report cannot be read.
long FilterReport(const wxString& report, const std::unordered_set<std::string>& names, std::string& out)
{
    // This works line by line and is no XML parser: the record tags and the filename element are
    // recognised only at the start of a line, after spaces or tabs. Binary mode leaves line
    // endings as they are, so copied records keep theirs.
    std::ifstream in(report.fn_str(), std::ios::binary);
    if (!in)
        return -1;
    std::string line, record;
    bool inRecord = false, seenRecord = false, keep = false;
    long kept = 0;
    while (std::getline(in, line)) {
        const size_t first = line.find_first_not_of(" \t");
        const std::string trimmed = first == std::string::npos ? std::string() : line.substr(first);
        // A record is collected whole before its fate is known, because the name that decides it
        // comes somewhere inside. Both the text and the decision start afresh here, or one record
        // would leak into the next.
        if (!inRecord && trimmed.rfind("<fileobject>", 0) == 0) {
            inRecord = true;
            seenRecord = true;
            keep = false;
            record.clear();
        }
        if (inRecord) {
            record += line + "\n";
            // The element has to open and close on the same line. The opening tag is 10 characters
            // long, hence the offset; a record without a readable name is dropped.
            if (trimmed.rfind("<filename>", 0) == 0) {
                const size_t close = trimmed.find("</filename>");
                if (close != std::string::npos)
                    keep = names.count(Unescape(trimmed.substr(10, close - 10))) > 0;
            }
            if (trimmed.rfind("</fileobject>", 0) == 0) {
                inRecord = false;
                if (keep) {
                    out += record;
                    ++kept;
                }
            }
        } else if (!seenRecord) {
            out += line + "\n";
        }
    }
    // Once a record has been met, lines outside records are no longer copied, the report's closing
    // tag included, so the tag is written here.
    out += "</dfxml>\n";
    return kept;
}

}  // namespace

// The search thread uses this object, and destroying a std::thread that is still joinable ends the
// program, so it is joined first. The preview is deleted here because members are destroyed before
// the base class: left to the base, it could outlast the model it refers to. Deleting a null
// pointer, when no preview is open, does nothing.
ResultsFrame::~ResultsFrame()
{
    StopFindingDuplicates();
    delete preview.get();
}

// Starts with a space so that the count texts can append it directly; without ranges it adds
// nothing.
wxString ResultsFrame::RangesText() const
{
    if (!model.Ranges().Any())
        return wxEmptyString;
    return " (filtered: " + model.Ranges().Summary() + (findingDuplicates ? "; looking for duplicates..." : "") + ")";
}

void ResultsFrame::AskForRanges()
{
    FilterDialog dialog(this, model.Ranges());
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Read fills a fresh set of ranges, and the view takes it over only when that succeeds;
    // otherwise the present ranges stay.
    ResultRanges ranges;
    wxString error;
    if (dialog.Read(ranges, error))
        SetRanges(ranges);
}

void ResultsFrame::SetRanges(const ResultRanges& ranges)
{
    model.SetRanges(ranges);
    // Comes before UpdateCount, whose text mentions the search while it is running. Clearing the
    // duplicates range later does not stop a search under way; its result is still stored for the
    // next time.
    if (ranges.duplicatesOnly && !model.DuplicatesKnown())
        StartFindingDuplicates();
    UpdateCount();
    grid->ViewChanged();
}

// Gathers the candidates on the GUI thread and hands them to a worker, which never touches the
// model or a window. The result returns through CallAfter.
void ResultsFrame::StartFindingDuplicates()
{
    // Also protects the thread member: assigning to a std::thread that is still joinable would end
    // the program, and findingDuplicates stays true until the old one has been joined.
    if (findingDuplicates)
        return;
    // Only images of a length met more than once can have the same bytes:
    // their names and hashes are taken here, the files are read on the thread.
    std::vector<uint64_t> lengths(model.KeptItems());
    for (size_t item = 0; item < lengths.size(); ++item)
        lengths[item] = model.HasFile(item) ? model.Length(item) : 0;
    std::vector<DuplicateCandidate> candidates;
    for (size_t item : SameLengthItems(lengths)) {
        // Items without a file were all entered with length 0 above, so they may look like a group
        // of equal length; they are dropped here.
        if (!model.HasFile(item))
            continue;
        const ResultRecord record = model.Record(item);
        candidates.push_back({item, record.number, record.length, std::string(record.name.fn_str()),
                              record.sha256.ToStdString()});
    }
    findingDuplicates = true;
    // An earlier StopFindingDuplicates leaves the flag set, so it has to be cleared before the
    // thread starts, or the search would stop at once.
    stopDuplicates = false;
    const size_t items = model.KeptItems();
    duplicateThread = std::thread([this, items, candidates = std::move(candidates)]() mutable {
        const auto found = FindDuplicates(std::move(candidates), stopDuplicates);
        if (stopDuplicates)
            return;
        // One entry for each kept item, 0 meaning no duplicate: the pair (7, 3) puts 3 at index 7.
        // The shared pointer lets the queued call hold the list after the thread's function has
        // returned.
        auto duplicateOf = std::make_shared<std::vector<int32_t>>(items, 0);
        for (const auto& [item, number] : found)
            (*duplicateOf)[item] = number;
        // Queues the rest for the GUI thread, the only one that may change the model and the
        // windows. The join there is short, as the worker has nothing left to do after posting; it
        // is skipped when StopFindingDuplicates has already joined.
        CallAfter([this, duplicateOf] {
            if (duplicateThread.joinable())
                duplicateThread.join();
            findingDuplicates = false;
            model.SetDuplicates(std::move(*duplicateOf));
            UpdateCount();
            grid->ViewChanged();
        });
    });
}

// Raises the flag, then waits, so the GUI is held until FindDuplicates returns. It can be called
// when no search was started, and more than once.
void ResultsFrame::StopFindingDuplicates()
{
    stopDuplicates = true;
    if (duplicateThread.joinable())
        duplicateThread.join();
    findingDuplicates = false;
}

const std::vector<int>& ResultsFrame::ThumbnailSides()
{
    // In the order of the five size names in MakeGalleryBar, whose index selects a side here. The
    // list is built once, so the reference returned stays valid.
    static const std::vector<int> sides = {64, 96, ResultsGrid::kThumbnailSide, 192, 256};
    return sides;
}

wxSizer* ResultsFrame::MakeGalleryBar(wxWindow* panel)
{
    auto* bar = new wxBoxSizer(wxHORIZONTAL);
    bar->Add(new wxStaticText(panel, wxID_ANY, "Thumb&nails:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    const wxString sizes[] = {"Smallest", "Small", "Medium", "Large", "Largest"};
    thumbnailSizeBox = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 5, sizes);
    // Index 2, "Medium", stands for ResultsGrid::kThumbnailSide in ThumbnailSides; the two have to
    // stay in step.
    thumbnailSizeBox->SetSelection(2);
    bar->Add(thumbnailSizeBox, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 15);
    saveSelectedButton = new wxButton(panel, wxID_ANY, "&Save selected to...");
    saveSelectedButton->SetToolTip("Copy the selected images (and their records of the report) into a folder");
    bar->Add(saveSelectedButton, 0, wxRIGHT, 5);
    hideButton = new wxButton(panel, wxID_ANY, "&Hide");
    hideButton->SetToolTip("Leave the selected images out of the grid (Delete)");
    bar->Add(hideButton, 0, wxRIGHT, 5);
    showHiddenButton = new wxButton(panel, wxID_ANY, "Show hidden &again");
    bar->Add(showHiddenButton, 0, wxRIGHT, 5);
    // Made with the longer of its two labels so that the best size measured next fits both;
    // UpdateCount then sets the label that applies.
    rangesButton = new wxButton(panel, wxID_ANY, "F&ilter (on)...");
    rangesButton->SetMinSize(rangesButton->GetBestSize());  // room for the longer label
    rangesButton->SetToolTip("Show only images of a size, pixels or date taken, or only duplicates");
    bar->Add(rangesButton, 0, wxRIGHT, 15);
    selectionText = new wxStaticText(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                     wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    bar->Add(selectionText, 1, wxALIGN_CENTER_VERTICAL);
    return bar;
}

// Needs the grid and the gallery bar to exist, since it attaches handlers to both. The final call
// puts the buttons into the right state for an empty selection.
void ResultsFrame::BindGallery()
{
    thumbnailSizeBox->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        const int choice = thumbnailSizeBox->GetSelection();
        if (choice >= 0 && size_t(choice) < ThumbnailSides().size())
            grid->SetThumbnailSide(ThumbnailSides()[size_t(choice)]);
    });
    saveSelectedButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AskAndSaveSelected(); });
    hideButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { HideSelected(); });
    showHiddenButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHiddenAgain(); });
    rangesButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AskForRanges(); });
    grid->onSelectionChanged = [this] { UpdateGallery(); };
    // Delete hides the selected images; Ctrl+S saves them.
    grid->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        // Keys not handled here are skipped on to the grid, which would otherwise lose its own
        // keyboard control.
        if (event.GetKeyCode() == WXK_DELETE && event.GetModifiers() == wxMOD_NONE)
            HideSelected();
        else if (event.GetKeyCode() == 'S' && event.GetModifiers() == wxMOD_CONTROL)
            AskAndSaveSelected();
        else
            event.Skip();
    });
    UpdateGallery();
}

// Runs on each change of selection and after hiding or showing, because the last button depends on
// the hidden count and not on the selection.
void ResultsFrame::UpdateGallery()
{
    const size_t count = grid->SelectedCount();
    saveSelectedButton->Enable(count > 0);
    hideButton->Enable(count > 0);
    showHiddenButton->Enable(model.HiddenCount() > 0);
    wxString text = wxString::Format("%zu selected", count);
    if (model.HiddenCount() > 0)
        text += wxString::Format("; %zu hidden", model.HiddenCount());
    selectionText->SetLabel(text);
}

void ResultsFrame::OpenPreview(size_t item)
{
    if (item >= model.Items())
        return;
    // There is one preview at a time. The weak reference turns null when that window is destroyed,
    // so the next call makes a new one instead of using a dead pointer.
    if (!preview) {
        preview = new PreviewFrame(this, model, item);
        // The grid follows the preview, so the image stays found on return.
        preview->onMove = [this](size_t shown) {
            // An image that has no row in the present view leaves the grid alone, and so does one
            // whose row is already the current one.
            const size_t row = model.RowOf(shown);
            if (row < model.Rows() && grid->SelectedRow() != row)
                grid->SelectRow(row);
        };
        preview->Show();
    } else {
        preview->ShowItem(item);
        preview->Raise();
    }
}

void ResultsFrame::HideSelected()
{
    const std::vector<size_t> items = grid->SelectedItems();
    if (items.empty())
        return;
    // The current image moves on to the first one left after it.
    size_t next = model.Items();
    // Must be settled before Hide, which changes the rows. With rows 4 to 6 selected and 4
    // current, the item at row 7 is remembered, by item and not by row, as its row will be another
    // afterwards. If none is left after it, next stays at Items(), meaning none.
    for (size_t row = grid->SelectedRow(); row < model.Rows(); ++row)
        if (!grid->IsSelected(model.ItemAt(row))) {
            next = model.ItemAt(row);
            break;
        }
    model.Hide(items);
    UpdateCount();
    grid->ViewChanged();
    if (next < model.Items() && model.RowOf(next) < model.Rows())
        grid->SelectRow(model.RowOf(next));
    UpdateGallery();
}

void ResultsFrame::ShowHiddenAgain()
{
    model.ShowHidden();
    UpdateCount();
    grid->ViewChanged();
    UpdateGallery();
}

// Each image is copied on its own: a failure is noted and the next one is tried. Only after the
// copies is the report filtered, for the images that were really copied.
ResultsFrame::SaveOutcome ResultsFrame::SaveSelectedTo(const wxString& folder)
{
    SaveOutcome outcome;
    std::unordered_set<std::string> names;
    for (size_t item : grid->SelectedItems()) {
        const wxString source = model.Name(item);
        wxFile file;
        wxString reason;
        const wxString path = CreateNew(folder, FileNameOf(source), file, reason);
        if (path.empty()) {
            outcome.failed.push_back(source + ": " + reason);
            continue;
        }
        if (!CopyInto(source, file, reason)) {
            // Closed first, because Windows does not delete a file that is open.
            file.Close();
            wxRemoveFile(path);  // only ever a file made here
            outcome.failed.push_back(source + ": " + reason);
            continue;
        }
        outcome.written.push_back(path);
        // The source path is kept, not that of the copy, because it is matched against the names
        // in the run's report.
        names.insert(source.utf8_string());
    }
    if (!names.empty() && !reportPath.empty() && wxFileName::FileExists(reportPath)) {
        std::string text;
        if (FilterReport(reportPath, names, text) < 0) {
            outcome.failed.push_back(reportPath + ": cannot be read");
        } else {
            wxFile file;
            wxString reason;
            const wxString path = CreateNew(folder, "selected-report.xml", file, reason);
            // The tests run in order: nothing is written without a path, and the file counts only
            // when every byte was written and the close succeeded. Otherwise the report goes on
            // the list of failures beside the images.
            if (!path.empty() && file.Write(text.data(), text.size()) == text.size() && file.Close())
                outcome.recordsFile = path;
            else
                outcome.failed.push_back(FreeName(folder, "selected-report.xml", 1) + ": " + reason);
        }
    }
    return outcome;
}

void ResultsFrame::AskAndSaveSelected()
{
    // Ctrl+S reaches this even while the button is disabled, so an empty selection has to be
    // turned away here.
    if (grid->SelectedCount() == 0)
        return;
    wxDirDialog dialog(this, wxString::Format("Save %zu selected image%s to", grid->SelectedCount(),
                                              grid->SelectedCount() == 1 ? "" : "s"),
                       outputFolder, wxDD_DEFAULT_STYLE);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const SaveOutcome outcome = SaveSelectedTo(dialog.GetPath());
    wxString text = wxString::Format("%zu image%s copied to %s.", outcome.written.size(),
                                     outcome.written.size() == 1 ? "" : "s", dialog.GetPath());
    if (!outcome.recordsFile.empty())
        text += "\nTheir records of the report: " + FileNameOf(outcome.recordsFile);
    if (!outcome.failed.empty()) {
        text += wxString::Format("\n\nNot copied (%zu):", outcome.failed.size());
        // Only the first 20 failures are spelled out: with 35, the heading says 35 and 20 lines
        // follow.
        for (size_t i = 0; i < outcome.failed.size() && i < 20; ++i)
            text += "\n" + outcome.failed[i];
    }
    wxMessageBox(text, "Save selected", wxOK | (outcome.failed.empty() ? wxICON_INFORMATION : wxICON_WARNING), this);
}

}  // namespace salvora
