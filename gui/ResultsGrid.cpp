#include "ResultsGrid.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "FilePaths.h"
#include "ProgressFormat.h"

namespace salvora {

namespace {

constexpr int kCellWidth = ResultsGrid::kThumbnailSide + 32;
constexpr int kCaptionLines = 4;
constexpr int kPad = 6;
const int kThumbnailEvent = wxID_HIGHEST + 1;

int LineHeight(const wxWindow* window)
{
    return window->GetCharHeight() + 1;
}

}  // namespace

ResultsGrid::ResultsGrid(wxWindow* parent, ResultsModel& model_)
    : wxVScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxBORDER_THEME),
      model(model_),
      cache(std::make_unique<ThumbnailCache>(this, kThumbnailEvent, kCachedThumbnails, kThumbnailSide)),
      selected(model_.Rows())
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(2 * kCellWidth + 20, 2 * OnGetRowHeight(0)));
    Bind(wxEVT_PAINT, &ResultsGrid::OnPaint, this);
    Bind(wxEVT_SIZE, &ResultsGrid::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &ResultsGrid::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &ResultsGrid::OnLeftDouble, this);
    Bind(wxEVT_KEY_DOWN, &ResultsGrid::OnKey, this);
    Bind(wxEVT_THREAD, &ResultsGrid::OnThumbnails, this, kThumbnailEvent);
    Relayout();
}

ResultsGrid::~ResultsGrid()
{
    // The worker posts to this window: it stops before the window goes.
    cache.reset();
}

wxCoord ResultsGrid::OnGetRowHeight(size_t) const
{
    return kThumbnailSide + 2 * kPad + kCaptionLines * LineHeight(this) + kPad;
}

void ResultsGrid::Relayout()
{
    const int width = GetClientSize().GetWidth();
    columns = std::max(1, width / kCellWidth);
    const size_t lines = (model.Rows() + size_t(columns) - 1) / size_t(columns);
    SetRowCount(lines);
    Refresh();
}

void ResultsGrid::ViewChanged()
{
    selected = model.Rows();
    Relayout();
    ScrollToRow(0);
    AskForVisible();
    if (onSelect)
        onSelect(model.Items());
}

void ResultsGrid::SelectRow(size_t row)
{
    if (row >= model.Rows())
        return;
    selected = row;
    // Scroll just enough to show the whole cell.
    const size_t line = row / size_t(columns);
    const size_t first = GetVisibleRowsBegin();
    const size_t fullLines = size_t(std::max(1, GetClientSize().GetHeight() / OnGetRowHeight(0)));
    if (line < first)
        ScrollToRow(line);
    else if (line >= first + fullLines)
        ScrollToRow(line + 1 - fullLines);
    Refresh();
    if (onSelect)
        onSelect(model.ItemAt(row));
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
    return FileNameOf(model.Name(item)) + "\n" + BytesText(int64_t(model.Length(item))) + "\n" + dimensions + "\n" +
           model.Mark(item);
}

// The visible cells first, then the next screen, so scrolling on finds
// pictures ready; everything else waiting is dropped.
void ResultsGrid::AskForVisible()
{
    const size_t first = GetVisibleRowsBegin() * size_t(columns);
    const size_t shown = (GetVisibleRowsEnd() - GetVisibleRowsBegin() + 1) * size_t(columns);
    const size_t end = std::min(model.Rows(), first + 2 * shown);
    std::vector<ThumbnailCache::Job> jobs;
    for (size_t row = first; row < end; ++row) {
        const size_t item = model.ItemAt(row);
        if (model.Preview(item) != PreviewState::DoesNotDecode && !cache->Find(item))
            jobs.push_back({item, model.Name(item)});
    }
    cache->Want(jobs);
}

void ResultsGrid::OnThumbnails(wxThreadEvent&)
{
    for (const ThumbnailCache::Done& done : cache->Collect())
        model.SetPreview(done.item, done.decoded, done.imageWidth, done.imageHeight);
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
    const int rowHeight = OnGetRowHeight(0);
    const int lineHeight = LineHeight(this);
    bool missing = false;

    for (size_t line = GetVisibleRowsBegin(); line < GetVisibleRowsEnd(); ++line) {
        const int y = int(line - GetVisibleRowsBegin()) * rowHeight;
        for (int column = 0; column < columns; ++column) {
            const size_t row = line * size_t(columns) + size_t(column);
            if (row >= model.Rows())
                break;
            const size_t item = model.ItemAt(row);
            const wxRect cell(column * kCellWidth, y, kCellWidth, rowHeight);
            const bool isSelected = row == selected;
            if (isSelected) {
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.SetBrush(wxBrush(highlight));
                dc.DrawRectangle(wxRect(cell).Deflate(2));
            }
            const wxRect picture(cell.x + (kCellWidth - kThumbnailSide) / 2, y + kPad, kThumbnailSide, kThumbnailSide);
            if (const wxBitmap* bitmap = cache->Find(item)) {
                dc.DrawBitmap(*bitmap, picture.x + (kThumbnailSide - bitmap->GetWidth()) / 2,
                              picture.y + (kThumbnailSide - bitmap->GetHeight()) / 2);
            } else {
                dc.SetPen(wxPen(text.ChangeLightness(160)));
                dc.SetBrush(*wxTRANSPARENT_BRUSH);
                dc.DrawRectangle(picture);
                const bool failed = model.Preview(item) == PreviewState::DoesNotDecode;
                dc.SetTextForeground(text.ChangeLightness(140));
                dc.DrawLabel(failed ? "no picture" : "...", picture, wxALIGN_CENTER);
                missing = missing || !failed;
            }
            dc.SetTextForeground(isSelected ? highlightText : text);
            wxDCClipper clip(dc, cell);
            const wxArrayString lines = wxSplit(CaptionOf(item), '\n', 0);
            for (size_t i = 0; i < lines.size(); ++i) {
                const wxRect textLine(cell.x + 4, picture.GetBottom() + kPad + int(i) * lineHeight, kCellWidth - 8,
                                      lineHeight);
                dc.DrawLabel(lines[i], textLine, wxALIGN_CENTER_HORIZONTAL | wxALIGN_TOP);
            }
        }
    }
    // Painting follows every scroll: what is now in view is asked for.
    if (missing)
        AskForVisible();
}

size_t ResultsGrid::RowAt(const wxPoint& point) const
{
    const int rowHeight = OnGetRowHeight(0);
    const int column = point.x / kCellWidth;
    if (point.x < 0 || point.y < 0 || column >= columns)
        return model.Rows();
    const size_t line = GetVisibleRowsBegin() + size_t(point.y / rowHeight);
    const size_t row = line * size_t(columns) + size_t(column);
    return row < model.Rows() ? row : model.Rows();
}

void ResultsGrid::OnLeftDown(wxMouseEvent& event)
{
    SetFocus();
    SelectRow(RowAt(event.GetPosition()));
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
    const size_t cols = size_t(columns);
    const size_t page = std::max<size_t>(1, GetVisibleRowsEnd() - GetVisibleRowsBegin() - 1) * cols;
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
