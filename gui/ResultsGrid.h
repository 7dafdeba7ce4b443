#pragma once
// The thumbnail grid of the results window, drawn by us on a window that
// scrolls by rows: only the visible rows are ever painted or asked for, so a
// run of 100,000 images costs one small record each and the pictures the
// cache holds. (The toolkit's list control offers a virtual list only in
// report mode on this platform, and its icon mode wants an image list that
// holds every picture.)

#include <functional>
#include <memory>
#include <vector>

#include <wx/vscroll.h>

#include "ResultsModel.h"
#include "ThumbnailCache.h"

namespace salvora {

class ResultsGrid : public wxVScrolledWindow {
public:
    static constexpr int kThumbnailSide = 128;
    /// Pictures kept: a few screens' worth, whatever the number of images.
    static constexpr size_t kCachedThumbnails = 400;
    /// Scroll steps in a line of cells: the wheel moves a fraction of a line.
    static constexpr int kStepsPerLine = 8;

    ResultsGrid(wxWindow* parent, ResultsModel& model);
    ~ResultsGrid() override;

    /// Called with the selected item, or with Items() when nothing is selected.
    std::function<void(size_t item)> onSelect;
    /// Called with the item to open (double-click, Enter).
    std::function<void(size_t item)> onOpen;
    /// Called when the set of selected images changes.
    std::function<void()> onSelectionChanged;
    /// Called with the item under a right click (selected first), or on the
    /// menu key with the selected one, and where the menu goes.
    std::function<void(size_t item, const wxPoint& where)> onMenu;

    /// The model's view changed: rows, selection and scroll position follow.
    void ViewChanged();
    /// The selected row, or Rows() when there is none.
    size_t SelectedRow() const { return selected; }
    void SelectRow(size_t row);
    int Columns() const { return columns; }
    /// Width of a cell: the columns share the whole width.
    int CellWidth() const { return cellWidth; }
    /// Height of a line of cells, and how far the grid is scrolled, in pixels.
    int LineHeight() const { return kStepsPerLine * StepHeight(); }
    int ScrolledPixels() const { return int(GetVisibleRowsBegin()) * StepHeight(); }
    ThumbnailCache& Cache() { return *cache; }
    /// The text under an item's picture: name, size, dimensions, mark, and
    /// the date taken and camera when known.
    wxString CaptionOf(size_t item) const;

    /// Several images may be selected: a click selects one, Ctrl+click adds
    /// or removes one, Shift+click and Shift with the movement keys select
    /// the rows from the anchor (the row last clicked without Shift), Ctrl+A
    /// every row. The selected row above is the current one, where the focus
    /// mark is. One bit per image, whatever the view.
    bool IsSelected(size_t item) const { return item < chosen.size() && chosen[item]; }
    /// The selected items in the order of the view.
    std::vector<size_t> SelectedItems() const;
    size_t SelectedCount() const { return chosenCount; }
    /// Clicks on a row as the mouse does with these modifiers (wxMOD_SHIFT, wxMOD_CONTROL).
    void ClickRow(size_t row, int modifiers);
    void SelectAll();

    /// The side of the thumbnails' pictures, in pixels; changing it drops the
    /// pictures made and keeps the current image in view.
    int ThumbnailSide() const { return side; }
    void SetThumbnailSide(int newSide);

private:
    wxCoord OnGetRowHeight(size_t row) const override;
    int StepHeight() const;
    /// The first line of cells at least partly in view, and the lines in view.
    size_t FirstLine() const;
    size_t LinesInView() const;
    void ScrollToLine(size_t line);
    void OnFocus(wxFocusEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftDouble(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnThumbnails(wxThreadEvent& event);
    size_t RowAt(const wxPoint& point) const;
    void Relayout();
    void AskForVisible();

    ResultsModel& model;
    std::unique_ptr<ThumbnailCache> cache;
    int columns = 1;
    int cellWidth = 0;
    int wheelRotation = 0;  ///< wheel turned and not yet scrolled
    size_t selected;
    size_t selectedItem;  ///< the item of the selected row, kept across changes of the view
    int side = kThumbnailSide;
    std::vector<bool> chosen;  ///< by item: selected
    size_t chosenCount = 0;
    size_t anchor = 0;  ///< the row a Shift range starts from
    void Choose(size_t item, bool on);
    void ChooseOnly(size_t row);
    void ChooseRange(size_t from, size_t to);
    /// Moves the current row (scrolled into view), the selection left as it is.
    void MoveTo(size_t row);
    int CellMinWidth() const { return side + 32; }
};

}  // namespace salvora
