#pragma once
// What the results window lists: the packed records of the images a run left
// on disk (ResultStore.h), what the thumbnails learnt of each, and the order
// and filter the user chose.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

#include "ResultStore.h"

namespace salvora {

/// What the Show choice keeps: each matches the mark under the thumbnail
/// ("complete", "did not decode", "cut off") or the record (embedded);
/// NotKept lists the records the run judged and did not keep, and only them.
enum class ResultFilter { All, Decodes, DoesNotDecode, CutOff, Embedded, NotKept };
/// The orders; the descending ones (largest, newest, most pixels first)
/// keep the number order among equals, as the others do.
enum class ResultSort { Number, Size, Offset, Date, SizeDescending, DateDescending, PixelsDescending };

/// Narrowing of the view on top of the Show choice: each bound is kept when
/// set; an image without the fact a bound asks for (its pixels, its date)
/// is left out while that bound is set.
struct ResultRanges {
    uint64_t minBytes = 0, maxBytes = UINT64_MAX;
    uint64_t minPixels = 0, maxPixels = UINT64_MAX;  ///< width times height
    std::string fromTaken, toTaken;                  ///< EXIF dates ("2019:05:02 12:25:00"), both ends kept
    bool duplicatesOnly = false;                     ///< only images with the bytes of an earlier one
    bool Any() const;
    /// What is set, in a few words ("size, pixels, date, duplicates").
    wxString Summary() const;
};

/// What the thumbnail maker found of an image.
enum class PreviewState { Unknown, Decoded, DoesNotDecode };

class ResultsModel {
public:
    /// Every image of the store, in number order.
    explicit ResultsModel(ResultStore records = ResultStore());

    /// Takes the records away, leaving the model empty.
    ResultStore TakeRecords();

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

    /// Every item: the images with a file, then the records not kept.
    size_t Items() const { return records.Items() + records.NotKept(); }
    /// The images the run left a file for.
    size_t KeptItems() const { return records.Items(); }
    /// Records judged and not kept: listed, and all of them.
    size_t NotKeptItems() const { return records.NotKept(); }
    size_t NotKeptCounted() const { return records.NotKeptCounted(); }
    /// The item has a file (it was kept and its file is still there).
    bool HasFile(size_t item) const { return records.IsKept(item) && !records.Missing(item); }
    /// What the picture box says when there is no picture.
    wxString NoPictureText(size_t item) const;
    /// Every fact shown of an item.
    ResultRecord Record(size_t item) const { return records.Record(item); }
    wxString Name(size_t item) const { return records.Name(item); }
    uint64_t Length(size_t item) const { return records.Length(item); }
    int Pieces(size_t item) const { return records.Pieces(item); }
    PreviewState Preview(size_t item) const { return PreviewState(previews[item].state); }
    /// Width and height: the report's frame facts, else what the decoder read.
    int Width(size_t item) const;
    int Height(size_t item) const;
    /// The thumbnail maker's finding; partial: its picture is only the top band.
    void SetPreview(size_t item, bool decoded, int width, int height, bool partial = false);
    /// The thumbnail shows only the image's top band.
    bool PartialPicture(size_t item) const { return previews[item].partial; }

    /// "complete", "cut off" or "did not decode"; "not kept" or "file missing"
    /// for an item without a file.
    wxString Mark(size_t item) const;

    /// Headers the run judged, kept or not.
    size_t Judged() const { return records.Judged(); }

    /// Narrows every view to the ranges; rows are renumbered.
    void SetRanges(const ResultRanges& ranges);
    const ResultRanges& Ranges() const { return ranges; }
    /// For each kept item, the number of the earliest image with the same
    /// bytes, or 0; until they are set, the duplicates are not known and a
    /// view of duplicates only is empty.
    void SetDuplicates(std::vector<int32_t> duplicateOf);
    bool DuplicatesKnown() const { return !duplicates.empty() || records.Items() == 0; }
    /// The number of the earlier image with the same bytes, or 0 (also while not known).
    int DuplicateOf(size_t item) const;

    /// Hidden images are left out of every view until shown again.
    void Hide(const std::vector<size_t>& items);
    void ShowHidden();
    bool IsHidden(size_t item) const { return item < hidden.size() && hidden[item]; }
    size_t HiddenCount() const { return hiddenCount; }

private:
    /// What the thumbnail maker found of an item.
    struct Seen {
        uint8_t state = uint8_t(PreviewState::Unknown);
        bool partial = false;
        uint16_t width = 0, height = 0;
    };
    bool Passes(size_t item) const;

    ResultStore records;
    std::vector<Seen> previews;
    std::vector<size_t> view;
    std::vector<bool> hidden;  ///< by item
    ResultRanges ranges;
    std::vector<int32_t> duplicates;  ///< by kept item; empty until known
    bool InRanges(size_t item) const;
    size_t hiddenCount = 0;
    ResultFilter filter = ResultFilter::All;
    ResultSort sort = ResultSort::Number;
};

/// An EXIF date ("2019:05:02 12:25:00") in the date and time format of the
/// locale named (empty: the user's, from the environment); the text as it
/// was when it is no such date.
wxString TakenText(const wxString& exifDate, const char* localeName = "");

/// Every fact of the record, a line each, for the details pane.
wxString DetailsText(const ResultRecord& record, int width, int height, PreviewState preview);

}  // namespace salvora
