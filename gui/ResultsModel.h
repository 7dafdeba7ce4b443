#pragma once
// What the results window lists: a copy of the record of every image a run
// left on disk (small facts only, never its bytes), what the thumbnails
// learnt of each, and the order and filter the user chose.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "ImageRecord.h"

namespace salvora {

enum class ResultFilter { All, Complete, CutOff };
enum class ResultSort { Number, Size, Offset, Date };

/// What the thumbnail maker found of an image.
enum class PreviewState { Unknown, Decoded, DoesNotDecode };

class ResultsModel {
public:
    /// Keeps the record when the run left a file for it (kept, or written in
    /// part before a write failed); counts it as judged either way.
    void Add(const ImageRecord& record);

    /// Chooses what is shown and in which order; rows are renumbered.
    void SetView(ResultFilter filter, ResultSort sort);
    ResultFilter Filter() const { return filter; }
    ResultSort Sort() const { return sort; }

    /// Rows of the current view.
    size_t Rows() const { return view.size(); }
    /// The item shown at a row (items keep their number whatever the view).
    size_t ItemAt(size_t row) const { return view[row]; }
    /// The row of an item, or Rows() when the view hides it.
    size_t RowOf(size_t item) const;

    size_t Items() const { return items.size(); }
    const ImageRecord& Record(size_t item) const { return items[item].record; }
    PreviewState Preview(size_t item) const { return items[item].preview; }
    /// Width and height: the report's frame facts, else what the decoder read.
    int Width(size_t item) const;
    int Height(size_t item) const;
    /// The thumbnail maker's finding.
    void SetPreview(size_t item, bool decoded, int width, int height);

    /// "complete", "cut off" or "did not decode".
    wxString Mark(size_t item) const;

    /// Headers the run judged, kept or not.
    size_t Judged() const { return judged; }

private:
    struct Item {
        ImageRecord record;
        PreviewState preview = PreviewState::Unknown;
        int width = 0, height = 0;
    };
    bool Passes(const Item& item) const;

    std::vector<Item> items;
    std::vector<size_t> view;
    ResultFilter filter = ResultFilter::All;
    ResultSort sort = ResultSort::Number;
    size_t judged = 0;
};

/// Every fact of the record, a line each, for the details pane.
wxString DetailsText(const ImageRecord& record, int width, int height, PreviewState preview);

}  // namespace salvora
