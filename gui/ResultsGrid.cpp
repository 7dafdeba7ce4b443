/*
 * Draws a scrolling grid of thumbnails with captions over a ResultsModel and turns mouse and
 * keyboard input into selection, scrolling and callbacks. The model orders items into rows; the
 * grid lays the rows out in lines of cells and scrolls by steps, eight to a line. Painting asks
 * the cache for pictures it lacks, the cache posts an event when some are done, and the handler
 * stores what was learnt in the model and repaints. Selection is kept per item, while the current
 * row and the Shift anchor are row numbers, so ViewChanged must be called after the model's view
 * changes.
 */
#include "ResultsGrid.h"

#include <algorithm>

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include "FilePaths.h"
#include "ProgressFormat.h"

namespace salvora {

namespace {

constexpr int kCellWidth = ResultsGrid::kThumbnailSide + 32;
// CaptionOf builds four lines and adds a fifth for date and camera; StepHeight reserves room for
// all five, so a new caption line needs a higher number here.
constexpr int kCaptionLines = 5;
constexpr int kPad = 6;
const int kThumbnailEvent = wxID_HIGHEST + 1;

int TextLineHeight(const wxWindow* window)
{
    return window->GetCharHeight() + 1;
}

}  // namespace

// A row equal to Rows() and an item equal to Items() stand for nothing selected, which is how both
// members start. wxWANTS_CHARS lets Enter and the arrow keys reach OnKey.
ResultsGrid::ResultsGrid(wxWindow* parent, ResultsModel& model_)
    : wxVScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxBORDER_THEME),
      model(model_),
      cache(std::make_unique<ThumbnailCache>(this, kThumbnailEvent, kCachedThumbnails, kThumbnailSide)),
      selected(model_.Rows()),
      selectedItem(model_.Items())
{
    // wxAutoBufferedPaintDC needs this style: OnPaint fills the whole background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(2 * kCellWidth + 20, 2 * LineHeight()));
    Bind(wxEVT_PAINT, &ResultsGrid::OnPaint, this);
    Bind(wxEVT_SIZE, &ResultsGrid::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &ResultsGrid::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &ResultsGrid::OnLeftDouble, this);
    Bind(wxEVT_KEY_DOWN, &ResultsGrid::OnKey, this);
    // Bound by id, so only thread events carrying kThumbnailEvent, the id given to the cache,
    // arrive here.
    Bind(wxEVT_THREAD, &ResultsGrid::OnThumbnails, this, kThumbnailEvent);
    Bind(wxEVT_SET_FOCUS, &ResultsGrid::OnFocus, this);
    Bind(wxEVT_MOUSEWHEEL, &ResultsGrid::OnWheel, this);
    Bind(wxEVT_CONTEXT_MENU, &ResultsGrid::OnContextMenu, this);
    Bind(wxEVT_KILL_FOCUS, &ResultsGrid::OnFocus, this);
    // cellWidth is 0 until this runs, and RowAt divides by it.
    Relayout();
}

ResultsGrid::~ResultsGrid()
{
    // The worker posts to this window: it stops before the window goes.
    cache.reset();
}

// The grid scrolls in steps of an eighth of a line of cells, so that one
// notch of the wheel (a few steps) moves it by a part of a line.
int ResultsGrid::StepHeight() const
{
    // Rounded up, so eight steps are never shorter than a line's content: side 128 with a text
    // line of 17 needs 128 + 12 + 85 + 6 = 231 pixels, giving a step of 29 and a line of 232.
    const int line = side + 2 * kPad + kCaptionLines * TextLineHeight(this) + kPad;
    return (line + kStepsPerLine - 1) / kStepsPerLine;
}

wxCoord ResultsGrid::OnGetRowHeight(size_t) const
{
    return StepHeight();
}

size_t ResultsGrid::FirstLine() const
{
    return GetVisibleRowsBegin() / kStepsPerLine;
}

size_t ResultsGrid::LinesInView() const
{
    // One extra line covers the remainder of the division and one the line cut at the top: 500
    // pixels with lines of 232 give 2 + 2 = 4.
    return size_t(GetClientSize().GetHeight() / LineHeight() + 2);
}

void ResultsGrid::ScrollToLine(size_t line)
{
    ScrollToRow(line * kStepsPerLine);
}

void ResultsGrid::Relayout()
{
    const int width = GetClientSize().GetWidth();
    // At least one column, even in a window narrower than a cell. With 500 pixels and a minimum of
    // 160 there are 3 columns of 166.
    columns = std::max(1, width / CellMinWidth());
    cellWidth = std::max(CellMinWidth(), width / columns);
    // Rounded up, so a last line that is not full still counts: 10 rows in 3 columns make 4 lines,
    // or 32 steps.
    const size_t lines = (model.Rows() + size_t(columns) - 1) / size_t(columns);
    SetRowCount(lines * kStepsPerLine);
    Refresh();
}

void ResultsGrid::ViewChanged()
{
    // The selected image stays selected (and in view) when it is still shown.
    const size_t item = selectedItem;
    selected = model.Rows();
    // What the view no longer shows is no longer selected.
    if (chosenCount > 0) {
        std::vector<bool> shown(model.Items());
        for (size_t row = 0; row < model.Rows(); ++row)
            shown[model.ItemAt(row)] = true;
        for (size_t i = 0; i < chosen.size(); ++i)
            if (chosen[i] && (i >= shown.size() || !shown[i]))  // the records may have left
                Choose(i, false);
        if (onSelectionChanged)
            onSelectionChanged();
    }
    // The anchor is a row of the old view, so it goes back to the first.
    anchor = 0;
    Relayout();
    ScrollToRow(0);
    // RowOf gives Rows() for an item that is filtered out or hidden. MoveTo scrolls and calls
    // onSelect itself, so this path returns before the call that reports no selection.
    if (item < model.Items() && model.RowOf(item) < model.Rows()) {
        MoveTo(model.RowOf(item));
        AskForVisible();
        return;
    }
    selectedItem = model.Items();
    AskForVisible();
    if (onSelect)
        onSelect(model.Items());
}

void ResultsGrid::SelectRow(size_t row)
{
    if (row >= model.Rows())
        return;
    // ChooseOnly calls onSelectionChanged while SelectedRow() still gives the previous row; MoveTo
    // then updates it and calls onSelect.
    ChooseOnly(row);
    anchor = row;
    MoveTo(row);
}

// Sets one item's bit without calling onSelectionChanged; callers do that once, after all their
// changes.
void ResultsGrid::Choose(size_t item, bool on)
{
    if (chosen.size() != model.Items())
        chosen.resize(model.Items());
    if (item >= chosen.size() || chosen[item] == on)
        return;
    chosen[item] = on;
    if (on)
        ++chosenCount;
    else
        --chosenCount;
}

void ResultsGrid::ChooseOnly(size_t row)
{
    if (chosenCount > 0)
        for (size_t i = 0; i < chosen.size(); ++i)
            chosen[i] = false;
    chosenCount = 0;
    Choose(model.ItemAt(row), true);
    if (onSelectionChanged)
        onSelectionChanged();
}

void ResultsGrid::ChooseRange(size_t from, size_t to)
{
    if (chosenCount > 0)
        for (size_t i = 0; i < chosen.size(); ++i)
            chosen[i] = false;
    chosenCount = 0;
    // Both ends are included and may come in either order: 7 and 3 choose rows 3 to 7.
    for (size_t row = std::min(from, to); row <= std::max(from, to) && row < model.Rows(); ++row)
        Choose(model.ItemAt(row), true);
    if (onSelectionChanged)
        onSelectionChanged();
}

std::vector<size_t> ResultsGrid::SelectedItems() const
{
    std::vector<size_t> items;
    items.reserve(chosenCount);
    // Walking the view rather than the bits gives view order, and the count lets the walk stop
    // early.
    for (size_t row = 0; row < model.Rows() && items.size() < chosenCount; ++row)
        if (IsSelected(model.ItemAt(row)))
            items.push_back(model.ItemAt(row));
    return items;
}

void ResultsGrid::ClickRow(size_t row, int modifiers)
{
    if (row >= model.Rows())
        return;
    // Shift is tested first, so Ctrl+Shift acts as Shift. The anchor stays put: with it at row 4,
    // Shift+click on 8 selects 4 to 8, and on 2 then selects 2 to 4.
    if (modifiers & wxMOD_SHIFT) {
        ChooseRange(anchor < model.Rows() ? anchor : row, row);
    } else if (modifiers & wxMOD_CONTROL) {
        const size_t item = model.ItemAt(row);
        Choose(item, !IsSelected(item));
        anchor = row;
        if (onSelectionChanged)
            onSelectionChanged();
    } else {
        SelectRow(row);
        // SelectRow has already called MoveTo; going on would call onSelect twice.
        return;
    }
    MoveTo(row);
}

void ResultsGrid::SelectAll()
{
    if (model.Rows() == 0)
        return;
    const size_t current = selected < model.Rows() ? selected : 0;
    ChooseRange(0, model.Rows() - 1);
    MoveTo(current);
}

void ResultsGrid::SetThumbnailSide(int newSide)
{
    if (newSide == side || newSide < 16)
        return;
    // A few screens' worth of pictures, whatever their size.
    const size_t capacity = std::max<size_t>(100, kCachedThumbnails * kThumbnailSide * kThumbnailSide /
                                                      (size_t(newSide) * size_t(newSide)));
    // The capacity shrinks as the picture's area grows, down to 100: side 64 keeps 1600, side 256
    // keeps 100. The old cache and its pictures go once the new one is made.
    cache = std::make_unique<ThumbnailCache>(this, kThumbnailEvent, capacity, newSide);
    side = newSide;
    Relayout();
    if (selected < model.Rows())
        MoveTo(selected);
    else
        ScrollToRow(0);
    AskForVisible();
}

// The current row moves (scrolled into view); the selection is left as it is.
void ResultsGrid::MoveTo(size_t row)
{
    if (row >= model.Rows())
        return;
    selected = row;
    selectedItem = model.ItemAt(row);
    // Scroll just enough to show the whole cell.
    const size_t line = row / size_t(columns);
    const int top = int(line) * LineHeight() - ScrolledPixels();
    const int height = GetClientSize().GetHeight();
    if (top < 0)
        ScrollToLine(line);
    else if (top + LineHeight() > height) {
        const int steps = (int(line + 1) * LineHeight() - height + StepHeight() - 1) / StepHeight();
        ScrollToRow(size_t(std::max(0, steps)));
    }
    Refresh();
    if (onSelect)
        onSelect(model.ItemAt(row));
}

// A notch is a few steps, a part of a line (the toolkit's own wheel handling
// would scroll by its own measure).
void ResultsGrid::OnWheel(wxMouseEvent& event)
{
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelDelta() == 0) {
        event.Skip();
        return;
    }
    // Fine-grained wheels send parts of a notch, which add up here. With a delta of 120, a
    // rotation of 40 scrolls nothing until the third event; -300 gives 2 notches down and leaves
    // -60.
    wheelRotation += event.GetWheelRotation();
    const int notches = wheelRotation / event.GetWheelDelta();
    wheelRotation -= notches * event.GetWheelDelta();
    if (notches == 0)
        return;
    const int perNotch = event.IsPageScroll() ? kStepsPerLine : std::max(1, event.GetLinesPerAction());
    // A positive rotation goes up, hence the subtraction; signed arithmetic lets a target above
    // the top be caught and set to 0.
    const long target = long(GetVisibleRowsBegin()) - long(notches) * perNotch;
    ScrollToRow(size_t(std::max(0L, target)));
    AskForVisible();
}

void ResultsGrid::OnContextMenu(wxContextMenuEvent& event)
{
    wxPoint where = event.GetPosition();
    if (where == wxDefaultPosition) {
        // From the keyboard: the selected cell's menu, at the cell.
        if (selected >= model.Rows())
            return;
        const size_t line = selected / size_t(columns);
        where = wxPoint(int(selected % size_t(columns)) * cellWidth + cellWidth / 2,
                        int(line) * LineHeight() - ScrolledPixels() + LineHeight() / 2);
    } else {
        where = ScreenToClient(where);
        const size_t row = RowAt(where);
        if (row >= model.Rows())
            return;
        SetFocus();
        // A right click within the selection keeps it: the menu acts on all.
        if (!IsSelected(model.ItemAt(row)))
            SelectRow(row);
        else
            MoveTo(row);
    }
    // Either branch leaves a valid current row here, and the position in client coordinates.
    if (onMenu)
        onMenu(model.ItemAt(selected), where);
}

void ResultsGrid::OnFocus(wxFocusEvent& event)
{
    Refresh();  // the focus mark comes and goes
    event.Skip();
}

void ResultsGrid::OnSize(wxSizeEvent& event)
{
    Relayout();
    AskForVisible();
    event.Skip();
}

wxString ResultsGrid::CaptionOf(size_t item) const
{
    wxString dimensions = "? x ?";
    if (model.Width(item) > 0)
        dimensions = wxString::Format("%d x %d", model.Width(item), model.Height(item));
    // A rejoined photo says so beside its verdict.
    const wxString rejoined = model.Pieces(item) > 1 ? wxString(", rejoined") : wxString();
    wxString caption = FileNameOf(model.Name(item)) + "\n" + BytesText(int64_t(model.Length(item))) + "\n" +
                       dimensions + "\n" + model.Mark(item) + rejoined;
    // The date taken and the camera, when known, on a line of their own.
    const ResultRecord record = model.Record(item);
    wxString shot = record.taken.empty() ? wxString() : TakenText(record.taken);
    if (!record.camera.empty())
        shot += (shot.empty() ? "" : ", ") + record.camera;
    if (!shot.empty())
        caption += "\n" + shot;
    return caption;
}

// The visible cells first, then the next screen, so scrolling on finds
// pictures ready; everything else waiting is dropped.
void ResultsGrid::AskForVisible()
{
    const size_t first = FirstLine() * size_t(columns);
    const size_t shown = LinesInView() * size_t(columns);
    const size_t end = std::min(model.Rows(), first + 2 * shown);
    std::vector<ThumbnailCache::Job> jobs;
    for (size_t row = first; row < end; ++row) {
        const size_t item = model.ItemAt(row);
        // An image known not to decode is not asked for again, unless part of it gave a picture
        // that the cache may since have dropped.
        if (!cache->Find(item) && (model.Preview(item) != PreviewState::DoesNotDecode || model.PartialPicture(item)))
            jobs.push_back({item, model.Name(item)});
    }
    cache->Want(jobs);
}

void ResultsGrid::OnThumbnails(wxThreadEvent&)
{
    // SetPreview does not rebuild the view, so rows keep their places as pictures arrive.
    for (const ThumbnailCache::Done& done : cache->Collect())
        model.SetPreview(done.item, done.decoded, done.imageWidth, done.imageHeight, done.partial);
    Refresh();
    if (onSelect && selected < model.Rows())
        onSelect(model.ItemAt(selected));  // the dimensions may just have become known
}

void ResultsGrid::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX)));
    dc.Clear();
    dc.SetFont(GetFont());
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour highlightText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    const int rowHeight = LineHeight();
    const int lineHeight = TextLineHeight(this);
    const int cellW = cellWidth;
    const int scrolled = ScrolledPixels();
    bool missing = false;

    for (size_t line = FirstLine(); line < FirstLine() + LinesInView(); ++line) {
        const int y = int(line) * rowHeight - scrolled;
        for (int column = 0; column < columns; ++column) {
            const size_t row = line * size_t(columns) + size_t(column);
            if (row >= model.Rows())
                break;
            const size_t item = model.ItemAt(row);
            const wxRect cell(column * cellW, y, cellW, rowHeight);
            const bool isSelected = IsSelected(item);
            if (isSelected) {
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.SetBrush(wxBrush(highlight));
                dc.DrawRectangle(wxRect(cell).Deflate(2));
            }
            // The focus mark follows the current row, the highlight each chosen item; after
            // Ctrl+click on a selected image the two differ.
            if (row == selected && HasFocus())
                wxRendererNative::Get().DrawFocusRect(this, dc, wxRect(cell).Deflate(1));
            const wxRect picture(cell.x + (cellW - side) / 2, y + kPad, side, side);
            if (const wxBitmap* bitmap = cache->Find(item)) {
                dc.DrawBitmap(*bitmap, picture.x + (side - bitmap->GetWidth()) / 2,
                              picture.y + (side - bitmap->GetHeight()) / 2);
                // Only the top of the picture is the image's: say so on it.
                if (model.PartialPicture(item)) {
                    const wxRect tag(picture.x, picture.GetBottom() - lineHeight, picture.width, lineHeight);
                    dc.SetPen(*wxTRANSPARENT_PEN);
                    dc.SetBrush(wxBrush(wxColour(0, 0, 0, 160)));
                    dc.DrawRectangle(tag);
                    dc.SetTextForeground(*wxWHITE);
                    dc.DrawLabel("partial", tag, wxALIGN_CENTER);
                }
            } else {
                dc.SetPen(wxPen(text.ChangeLightness(160)));
                dc.SetBrush(*wxTRANSPARENT_BRUSH);
                dc.DrawRectangle(picture);
                const bool failed = model.Preview(item) == PreviewState::DoesNotDecode && !model.PartialPicture(item);
                dc.SetTextForeground(text.ChangeLightness(140));
                dc.DrawLabel(failed ? model.NoPictureText(item) : "...", picture, wxALIGN_CENTER);
                // Only pictures that may still come count as missing; a failed one does not lead
                // to another request.
                missing = missing || !failed;
            }
            dc.SetTextForeground(isSelected ? highlightText : text);
            wxDCClipper clip(dc, cell);
            // The escape character 0 turns escaping off, so a backslash in a file name stays as it
            // is.
            const wxArrayString lines = wxSplit(CaptionOf(item), '\n', 0);
            for (size_t i = 0; i < lines.size(); ++i) {
                const wxRect textLine(cell.x + 4, picture.GetBottom() + kPad + int(i) * lineHeight, cellW - 8,
                                      lineHeight);
                dc.DrawLabel(wxControl::Ellipsize(lines[i], dc, wxELLIPSIZE_END, textLine.width), textLine,
                             wxALIGN_CENTER_HORIZONTAL | wxALIGN_TOP);
            }
        }
    }
    // Painting follows every scroll: what is now in view is asked for.
    if (missing)
        AskForVisible();
}

size_t ResultsGrid::RowAt(const wxPoint& point) const
{
    // Pixels right of the last column belong to no cell: at 500 wide with 3 columns of 166, x =
    // 499 gives column 3. Negative x needs its own check, as -5 / 166 rounds to 0.
    const int column = point.x / cellWidth;
    if (point.x < 0 || point.y < 0 || column >= columns)
        return model.Rows();
    const size_t line = size_t((point.y + ScrolledPixels()) / LineHeight());
    const size_t row = line * size_t(columns) + size_t(column);
    return row < model.Rows() ? row : model.Rows();
}

void ResultsGrid::OnLeftDown(wxMouseEvent& event)
{
    SetFocus();
    ClickRow(RowAt(event.GetPosition()), event.GetModifiers());
    event.Skip();
}

void ResultsGrid::OnLeftDouble(wxMouseEvent& event)
{
    const size_t row = RowAt(event.GetPosition());
    if (row < model.Rows() && onOpen)
        onOpen(model.ItemAt(row));
}

void ResultsGrid::OnKey(wxKeyEvent& event)
{
    const size_t rows = model.Rows();
    if (rows == 0) {
        event.Skip();
        return;
    }
    if (event.GetKeyCode() == 'A' && event.GetModifiers() == wxMOD_CONTROL) {
        SelectAll();
        return;
    }
    // With Shift the movement keys select from the anchor to where they lead.
    const bool extend = event.GetModifiers() == wxMOD_SHIFT;
    // Hides the member of the same name, so each movement key below selects or extends through
    // this one test.
    const auto SelectRow = [this, extend](size_t row) {
        if (!extend) {
            this->SelectRow(row);
            return;
        }
        ChooseRange(anchor < model.Rows() ? anchor : row, row);
        MoveTo(row);
    };
    const size_t cols = size_t(columns);
    // Whole lines that fit, at least one: 500 pixels with lines of 232 and 3 columns move by 6
    // rows.
    const size_t page = size_t(std::max(1, GetClientSize().GetHeight() / LineHeight())) * cols;
    const size_t at = selected < rows ? selected : 0;
    switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        if (selected < rows && onOpen)
            onOpen(model.ItemAt(selected));
        return;
    case WXK_RIGHT:
        SelectRow(selected < rows ? std::min(rows - 1, at + 1) : 0);
        return;
    case WXK_LEFT:
        SelectRow(at > 0 ? at - 1 : 0);
        return;
    case WXK_DOWN:
        // Down stops at the last row: with 10 rows in 3 columns, row 8 goes to row 9. With no
        // current row it starts at the first.
        SelectRow(selected < rows ? std::min(rows - 1, at + cols) : 0);
        return;
    case WXK_UP:
        SelectRow(at >= cols ? at - cols : at);
        return;
    case WXK_PAGEDOWN:
        SelectRow(std::min(rows - 1, at + page));
        return;
    case WXK_PAGEUP:
        SelectRow(at >= page ? at - page : 0);
        return;
    case WXK_HOME:
        SelectRow(0);
        return;
    case WXK_END:
        SelectRow(rows - 1);
        return;
    default:
        event.Skip();  // Tab and the rest travel on
    }
}

}  // namespace salvora
