/*
 * Keeps the records of a run and decides which of them are shown and in what order. The view is a
 * list of item numbers, so a row is a place in it and an item an index into the records. Setting
 * filter, sort, ranges, duplicates or hidden items ends in SetView, which rebuilds the list.
 * Thumbnail results come in through SetPreview and fill gaps the run's records leave in size and
 * verdict, but do not rebuild the view. The free functions at the end turn dates and a whole
 * record into text.
 */
#include "ResultsModel.h"

#include <clocale>
#include <cstdio>
#include <ctime>
#include <locale.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>

#include "ProgressFormat.h"

namespace salvora {

// previews is sized from the member records, as the parameter has been moved from, so records must
// be declared before previews. It has an entry for kept and not-kept items alike.
ResultsModel::ResultsModel(ResultStore records_)
    : records(std::move(records_)), previews(records.Items() + records.NotKept())
{
    // Items without a file have no picture to make.
    for (size_t item = 0; item < previews.size(); ++item)
        if (!HasFile(item))
            previews[item].state = uint8_t(PreviewState::DoesNotDecode);
    SetView(filter, sort);
}

// Hands the records over and leaves the model empty; filter, sort and ranges stay. A thumbnail
// that arrives later finds previews empty, and SetPreview drops it.
ResultStore ResultsModel::TakeRecords()
{
    ResultStore taken = std::move(records);
    records = ResultStore();
    previews.clear();
    view.clear();
    hidden.clear();
    hiddenCount = 0;
    duplicates.clear();
    return taken;
}

// 0, UINT64_MAX and an empty date each mean no limit. When nothing is set, Passes skips InRanges
// altogether.
bool ResultRanges::Any() const
{
    return minBytes != 0 || maxBytes != UINT64_MAX || minPixels != 0 || maxPixels != UINT64_MAX ||
           !fromTaken.empty() || !toTaken.empty() || duplicatesOnly;
}

wxString ResultRanges::Summary() const
{
    wxString text;
    const auto add = [&text](bool set, const char* word) {
        if (set)
            text += (text.empty() ? "" : ", ") + wxString(word);
    };
    add(minBytes != 0 || maxBytes != UINT64_MAX, "size");
    add(minPixels != 0 || maxPixels != UINT64_MAX, "pixels");
    add(!fromTaken.empty() || !toTaken.empty(), "date");
    add(duplicatesOnly, "duplicates");
    return text;
}

namespace {

// An EXIF date as written: "YYYY:MM:DD HH:MM:SS", digits where digits go.
bool IsExifDate(const std::string& text)
{
    if (text.size() != 19)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // '0' stands for any digit here. Only the shape is checked: a month of 99 passes, and
        // TakenText is where values are tested.
        const char expected = i == 4 || i == 7 || i == 13 || i == 16 ? ':' : i == 10 ? ' ' : '0';
        if (expected == '0' ? (text[i] < '0' || text[i] > '9') : text[i] != expected)
            return false;
    }
    return true;
}

}  // namespace

bool ResultsModel::InRanges(size_t item) const
{
    const uint64_t length = records.Length(item);
    if (length < ranges.minBytes || length > ranges.maxBytes)
        return false;
    if (ranges.minPixels != 0 || ranges.maxPixels != UINT64_MAX) {
        // 64-bit because 65535 x 65535 does not fit in a 32-bit int. Unknown dimensions give 0,
        // which fails as soon as a pixel limit is set.
        const uint64_t pixels = uint64_t(std::max(0, Width(item))) * uint64_t(std::max(0, Height(item)));
        if (pixels == 0 || pixels < ranges.minPixels || pixels > ranges.maxPixels)
            return false;
    }
    if (!ranges.fromTaken.empty() || !ranges.toTaken.empty()) {
        const std::string taken = records.Taken(item);
        // Fixed width with the year first makes string order the order of time. Both bounds are
        // included, but an upper bound of only "2021:05:01" sorts before every time on that day
        // and leaves the day out.
        if (!IsExifDate(taken) || (!ranges.fromTaken.empty() && taken < ranges.fromTaken) ||
            (!ranges.toTaken.empty() && taken > ranges.toTaken))
            return false;
    }
    return !ranges.duplicatesOnly || DuplicateOf(item) != 0;
}

void ResultsModel::SetRanges(const ResultRanges& ranges_)
{
    ranges = ranges_;
    SetView(filter, sort);
}

void ResultsModel::SetDuplicates(std::vector<int32_t> duplicateOf)
{
    duplicates = std::move(duplicateOf);
    duplicates.resize(records.Items());
    SetView(filter, sort);
}

int ResultsModel::DuplicateOf(size_t item) const
{
    // A record not kept carries what the run found of it.
    if (!records.IsKept(item))
        return item < Items() ? records.DuplicateOf(item) : 0;
    return item < duplicates.size() ? duplicates[item] : 0;
}

bool ResultsModel::Passes(size_t item) const
{
    if (IsHidden(item))
        return false;
    if (ranges.Any() && !InRanges(item))
        return false;
    // Records not kept show under the NotKept filter only, and kept ones under the other filters.
    if (records.IsKept(item) != (filter != ResultFilter::NotKept))
        return false;
    // The first three compare with the words Mark returns, so both must change together. A kept
    // record whose file is missing passes none of those three.
    switch (filter) {
    case ResultFilter::Decodes:
        return Mark(item) == "complete";
    case ResultFilter::DoesNotDecode:
        return Mark(item) == "did not decode";
    case ResultFilter::CutOff:
        return Mark(item) == "cut off";
    case ResultFilter::Embedded:
        return records.EmbeddedIn(item) != 0;
    default:
        return true;
    }
}

void ResultsModel::Hide(const std::vector<size_t>& items)
{
    hidden.resize(records.Items());
    // An item listed twice or already hidden counts once; one at or past records.Items() is
    // ignored.
    for (size_t item : items)
        if (item < hidden.size() && !hidden[item]) {
            hidden[item] = true;
            ++hiddenCount;
        }
    SetView(filter, sort);
}

void ResultsModel::ShowHidden()
{
    hidden.clear();
    hiddenCount = 0;
    SetView(filter, sort);
}

void ResultsModel::SetView(ResultFilter filter_, ResultSort sort_)
{
    filter = filter_;
    sort = sort_;
    view.clear();
    for (size_t i = 0; i < Items(); ++i)
        if (Passes(i))
            view.push_back(i);
    // Ties (and images without a date, which go last) keep the number order.
    // The dates are read once, not at every comparison.
    std::vector<std::string> dates;
    if (sort == ResultSort::Date || sort == ResultSort::DateDescending) {
        dates.resize(Items());
        for (size_t i : view)
            dates[i] = records.Taken(i);
    }
    const std::string none;
    // Compared field by field: undated last (false sorts before true), date, the sort's own
    // number, then record number to settle ties. Every branch must give the same tuple type, hence
    // the int64_t casts and the empty string; cref avoids copying dates, so none and dates must
    // outlive the sort.
    const auto key = [this, &dates, &none](size_t i) {
        switch (sort) {
        case ResultSort::Size:
            return std::make_tuple(false, std::cref(none), int64_t(records.Length(i)), records.Number(i));
        case ResultSort::Offset:
            return std::make_tuple(false, std::cref(none), records.HeaderOffset(i), records.Number(i));
        case ResultSort::Date:
            return std::make_tuple(dates[i].empty(), std::cref(dates[i]), int64_t(0), records.Number(i));
        case ResultSort::SizeDescending:
            return std::make_tuple(false, std::cref(none), -int64_t(records.Length(i)), records.Number(i));
        case ResultSort::PixelsDescending:
            return std::make_tuple(false, std::cref(none), -int64_t(Width(i)) * Height(i), records.Number(i));
        default:
            return std::make_tuple(false, std::cref(none), int64_t(0), records.Number(i));
        }
    };
    // A string cannot be negated as the sizes are, so this order has its own comparison. Dates
    // 2019, none and 2021 come out as 2021, 2019, none.
    if (sort == ResultSort::DateDescending) {
        // Newest first; images without a date still go last.
        std::stable_sort(view.begin(), view.end(), [&dates, this](size_t a, size_t b) {
            if (dates[a].empty() != dates[b].empty())
                return dates[b].empty();
            if (dates[a] != dates[b])
                return dates[a] > dates[b];
            return records.Number(a) < records.Number(b);
        });
        return;
    }
    std::stable_sort(view.begin(), view.end(), [&key](size_t a, size_t b) { return key(a) < key(b); });
}

// A linear search; an item not in the view gives the view's size, which callers compare with
// Rows().
size_t ResultsModel::RowOf(size_t item) const
{
    const auto it = std::find(view.begin(), view.end(), item);
    return size_t(it - view.begin());
}

// The size the run read from the frame wins; the thumbnail's measure serves only where there is
// none. Height makes the same choice, so the two agree.
int ResultsModel::Width(size_t item) const
{
    return records.HasFrame(item) ? records.FrameWidth(item) : previews[item].width;
}

int ResultsModel::Height(size_t item) const
{
    return records.HasFrame(item) ? records.FrameHeight(item) : previews[item].height;
}

void ResultsModel::SetPreview(size_t item, bool decoded, int width, int height, bool partial)
{
    if (item >= previews.size())
        return;  // a picture made for records since taken away
    Seen& p = previews[item];
    p.partial = partial;
    // The run's own verdict stands; the thumbnail is still tried, for the
    // part of the picture that decodes.
    if (records.Decodes(item) == DecodeVerdict::DoesNotDecode)
        decoded = false;
    p.state = uint8_t(decoded ? PreviewState::Decoded : PreviewState::DoesNotDecode);
    // A failed attempt leaves the earlier dimensions alone. Without the clamp the cast would wrap:
    // 70000 would become 4464.
    if (decoded || partial) {
        // A JPEG frame is at most 65535 pixels on a side.
        p.width = uint16_t(std::clamp(width, 0, 65535));
        p.height = uint16_t(std::clamp(height, 0, 65535));
    }
}

wxString ResultsModel::NoPictureText(size_t item) const
{
    if (!records.IsKept(item))
        return "no file";
    return records.Missing(item) ? "file missing" : "no picture";
}

wxString ResultsModel::Mark(size_t item) const
{
    // The order decides: a lost file comes before the run's verdict, and that before a missing
    // end. Only a complete image depends on its thumbnail, and until one fails it reads as
    // complete.
    if (!records.IsKept(item))
        return "not kept";
    if (records.Missing(item))
        return "file missing";
    // A cut-off image is often all that is left of a photo: say so, even
    // when no thumbnail could be made of what there is.
    if (records.Decodes(item) == DecodeVerdict::DoesNotDecode)
        return "did not decode";
    if (!records.Complete(item))
        return "cut off";
    return Preview(item) == PreviewState::DoesNotDecode ? "did not decode" : "complete";
}

wxString TakenText(const wxString& exifDate, const char* localeName)
{
    struct tm when = {};
    int consumed = 0;
    const std::string text = exifDate.utf8_string();
    // %n records how much was read and is not counted in the 6, so comparing it with the length
    // refuses trailing text. Text that fails a check is returned as it came.
    if (std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d%n", &when.tm_year, &when.tm_mon, &when.tm_mday,
                    &when.tm_hour, &when.tm_min, &when.tm_sec, &consumed) != 6 ||
        size_t(consumed) != text.size() || when.tm_mon < 1 || when.tm_mon > 12 || when.tm_mday < 1 ||
        when.tm_mday > 31 || when.tm_hour > 23 || when.tm_min > 59 || when.tm_sec > 60)
        return exifDate;
    // struct tm counts years from 1900 and months from 0: 2021:05 becomes 121 and 4.
    when.tm_year -= 1900;
    when.tm_mon -= 1;
    // The program itself stays in the "C" locale: the user's is asked for by name.
    locale_t locale = newlocale(LC_ALL_MASK, localeName, locale_t(0));
    // newlocale gives 0 for a name the system does not know; the "C" locale then serves.
    if (locale == locale_t(0))
        locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    char out[128] = {};
    const size_t n = locale ? strftime_l(out, sizeof out, "%x %X", &when, locale) : 0;
    if (locale)
        freelocale(locale);
    return n > 0 ? wxString::FromUTF8(out, n) : exifDate;
}

wxString DetailsText(const ResultRecord& r, int width, int height, PreviewState preview)
{
    wxString text;
    // Fields without a value leave no line, so camera, date and hashes appear only when known.
    const auto line = [&text](const wxString& label, const wxString& value) {
        if (!value.empty())
            text += label + ": " + value + "\n";
    };
    if (!r.kept)
        line("Not kept", r.reason.empty() ? wxString("no file was left for it") : r.reason + "; no file was left for it");
    line("File", r.missing ? r.name + " (missing: no longer there)" : r.name);
    if (r.kept || r.number != 0)
        line("Number", wxString::Format("%d", r.number));
    line("Offset in input", wxString::Format("%lld (0x%llX)", (long long)r.headerOffset, (long long)r.headerOffset));
    line("Size", wxString::Format("%llu bytes (%s)", (unsigned long long)r.length, BytesText(int64_t(r.length))));
    line("Ends", r.complete ? "with its end-of-image marker (complete)"
                            : (r.stoppedAtMax ? "at the maximum size (cut off)" : "before its end-of-image marker (cut off)"));
    // Without a file there is no thumbnail: only the run's verdict counts.
    if (!r.kept || r.missing)
        preview = PreviewState::Unknown;
    // A failure reported by either side outweighs a success; when neither knows, the line is left
    // out.
    if (preview == PreviewState::DoesNotDecode || r.decodes == DecodeVerdict::DoesNotDecode)
        line("Decodes", "no");
    else if (preview == PreviewState::Decoded || r.decodes == DecodeVerdict::Decodes)
        line("Decodes", "yes");
    if (r.writeFailed)
        line("Written", "in part: writing failed");
    if (width > 0 && height > 0)
        line("Dimensions", wxString::Format("%d x %d", width, height));
    if (r.hasFrame) {
        line("Coding", wxString::Format("%s, %d component%s", r.progressive ? "progressive" : "sequential",
                                        r.components, r.components == 1 ? "" : "s"));
    }
    line("Camera", r.camera);
    line("Taken", TakenText(r.taken));
    line("SHA-256", r.sha256);
    line("MD5", r.md5);
    if (r.pieces > 1)
        line("Stored in pieces", wxString::Format("rejoined from %d pieces", r.pieces));
    if (r.embeddedIn != 0)
        line("Embedded in image", wxString::Format("%d", r.embeddedIn));
    if (r.duplicateOf != 0)
        line("Same bytes as image", wxString::Format("%d", r.duplicateOf));
    if (r.runCount != 0) {
        text += wxString::Format("Byte runs (%zu):\n", r.runCount);
        // A segmented image can have thousands of pieces; the report has them all.
        const size_t shown = r.runs.size();
        for (size_t i = 0; i < shown; ++i) {
            const ByteRun& run = r.runs[i];
            text += wxString::Format("  input %lld, %llu bytes, at %llu in the file\n", (long long)run.inputOffset,
                                     (unsigned long long)run.length, (unsigned long long)run.outputOffset);
        }
        // runCount is the total while runs may hold fewer: with 500 and 20, this line says 480
        // more.
        if (shown < r.runCount)
            text += wxString::Format("  ... %zu more in the report\n", r.runCount - shown);
    }
    // The hint needs a kept record with no SHA-256; its wording follows whether byte runs were
    // listed above.
    if (r.sha256.empty() && r.kept)
        text += r.runCount != 0 ? "\nHashes are in the report: tick \"Write a report\" before the run.\n"
                                : "\nByte runs and hashes are in the report: tick \"Write a report\" before the run.\n";
    return text;
}

}  // namespace salvora
