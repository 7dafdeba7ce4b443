#pragma once
// The thumbnail grid of the results window, drawn by us on a window that
// scrolls by rows: only the visible rows are ever painted or asked for, so a
// run of 100,000 images costs one small record each and the pictures the
// cache holds. (The toolkit's list control offers a virtual list only in
// report mode on this platform, and its icon mode wants an image list that
// holds every picture.)

#include <functional>
#include <memory>

#include <wx/vscroll.h>

#include "ResultsModel.h"
#include "ThumbnailCache.h"

namespace salvora {

class ResultsGrid : public wxVScrolledWindow {
public:
    static constexpr int kThumbnailSide = 128;
    /// Pictures kept: a few screens' worth, whatever the number of images.
    static constexpr size_t kCachedThumbnails = 400;

    ResultsGrid(wxWindow* parent, ResultsModel& model);
    ~ResultsGrid() override;

    /// Called with the selected item, or with Items() when nothing is selected.
    std::function<void(size_t item)> onSelect;
    /// Called with the item to open (double-click, Enter).
    std::function<void(size_t item)> onOpen;

    /// The model's view changed: rows, selection and scroll position follow.
    void ViewChanged();
    /// The selected row, or Rows() when there is none.
    size_t SelectedRow() const { return selected; }
    void SelectRow(size_t row);
    int Columns() const { return columns; }
    ThumbnailCache& Cache() { return *cache; }
    /// The text under an item's picture: name, size, dimensions, mark.
    wxString CaptionOf(size_t item) const;

private:
    wxCoord OnGetRowHeight(size_t row) const override;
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
    size_t selected;
};

}  // namespace salvora
