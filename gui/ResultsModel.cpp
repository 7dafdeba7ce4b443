#include "ResultsModel.h"

#include <algorithm>
#include <tuple>

#include "ProgressFormat.h"

namespace salvora {

void ResultsModel::Add(const ImageRecord& record)
{
    ++judged;
    if (record.name.empty() || record.wouldBeName)
        return;
    if (record.fate != ImageFate::Kept && record.fate != ImageFate::WriteFailed)
        return;
    Item item;
    item.record = record;
    if (record.decodes == DecodeVerdict::DoesNotDecode)
        item.preview = PreviewState::DoesNotDecode;
    items.push_back(std::move(item));
    if (Passes(items.back())) {
        // Records arrive in number order: the number view grows at its end.
        view.push_back(items.size() - 1);
        if (sort != ResultSort::Number)
            SetView(filter, sort);
    }
}

bool ResultsModel::Passes(const Item& item) const
{
    switch (filter) {
    case ResultFilter::Complete:
        return item.record.complete;
    case ResultFilter::CutOff:
        return !item.record.complete;
    default:
        return true;
    }
}

void ResultsModel::SetView(ResultFilter filter_, ResultSort sort_)
{
    filter = filter_;
    sort = sort_;
    view.clear();
    for (size_t i = 0; i < items.size(); ++i)
        if (Passes(items[i]))
            view.push_back(i);
    // Ties (and images without a date, which go last) keep the number order.
    const auto key = [this](size_t i) {
        const ImageRecord& r = items[i].record;
        switch (sort) {
        case ResultSort::Size:
            return std::make_tuple(false, wxString(), int64_t(r.length), r.number);
        case ResultSort::Offset:
            return std::make_tuple(false, wxString(), r.headerOffset, r.number);
        case ResultSort::Date:
            return std::make_tuple(r.facts.exifDateTimeOriginal.empty(), r.facts.exifDateTimeOriginal, int64_t(0),
                                   r.number);
        default:
            return std::make_tuple(false, wxString(), int64_t(0), r.number);
        }
    };
    std::stable_sort(view.begin(), view.end(), [&key](size_t a, size_t b) { return key(a) < key(b); });
}

size_t ResultsModel::RowOf(size_t item) const
{
    const auto it = std::find(view.begin(), view.end(), item);
    return size_t(it - view.begin());
}

int ResultsModel::Width(size_t item) const
{
    const Item& i = items[item];
    return i.record.facts.hasFrame ? i.record.facts.width : i.width;
}

int ResultsModel::Height(size_t item) const
{
    const Item& i = items[item];
    return i.record.facts.hasFrame ? i.record.facts.height : i.height;
}

void ResultsModel::SetPreview(size_t item, bool decoded, int width, int height)
{
    Item& i = items[item];
    if (i.preview == PreviewState::DoesNotDecode)
        return;  // the run's own verdict stands
    i.preview = decoded ? PreviewState::Decoded : PreviewState::DoesNotDecode;
    if (decoded) {
        i.width = width;
        i.height = height;
    }
}

wxString ResultsModel::Mark(size_t item) const
{
    // A cut-off image is often all that is left of a photo: say so, even
    // when no thumbnail could be made of what there is.
    const Item& i = items[item];
    if (i.record.decodes == DecodeVerdict::DoesNotDecode)
        return "did not decode";
    if (!i.record.complete)
        return "cut off";
    return i.preview == PreviewState::DoesNotDecode ? "did not decode" : "complete";
}

wxString DetailsText(const ImageRecord& r, int width, int height, PreviewState preview)
{
    wxString text;
    const auto line = [&text](const wxString& label, const wxString& value) {
        if (!value.empty())
            text += label + ": " + value + "\n";
    };
    line("File", r.name);
    line("Number", wxString::Format("%d", r.number));
    line("Offset in input", wxString::Format("%lld (0x%llX)", (long long)r.headerOffset, (long long)r.headerOffset));
    line("Size", wxString::Format("%llu bytes (%s)", (unsigned long long)r.length, BytesText(int64_t(r.length))));
    line("Ends", r.complete ? "with its end-of-image marker (complete)"
                            : (r.stoppedAtMax ? "at the maximum size (cut off)" : "before its end-of-image marker (cut off)"));
    if (preview == PreviewState::DoesNotDecode)
        line("Decodes", "no");
    else if (preview == PreviewState::Decoded || r.decodes == DecodeVerdict::Decodes)
        line("Decodes", "yes");
    if (r.fate == ImageFate::WriteFailed)
        line("Written", "in part: writing failed");
    if (width > 0 && height > 0)
        line("Dimensions", wxString::Format("%d x %d", width, height));
    if (r.facts.hasFrame) {
        line("Coding", wxString::Format("%s, %d component%s", r.facts.progressive ? "progressive" : "sequential",
                                        r.facts.components, r.facts.components == 1 ? "" : "s"));
    }
    line("Camera", (r.facts.cameraMake + " " + r.facts.cameraModel).Strip(wxString::both));
    line("Taken", r.facts.exifDateTimeOriginal);
    line("SHA-256", r.sha256);
    line("MD5", r.md5);
    if (r.embeddedIn != 0)
        line("Embedded in image", wxString::Format("%d", r.embeddedIn));
    if (r.duplicateOf != 0)
        line("Same bytes as image", wxString::Format("%d", r.duplicateOf));
    if (!r.runs.empty()) {
        text += wxString::Format("Byte runs (%zu):\n", r.runs.size());
        // A segmented image can have thousands of pieces; the report has them all.
        const size_t shown = std::min<size_t>(r.runs.size(), 200);
        for (size_t i = 0; i < shown; ++i) {
            const ByteRun& run = r.runs[i];
            text += wxString::Format("  input %lld, %llu bytes, at %llu in the file\n", (long long)run.inputOffset,
                                     (unsigned long long)run.length, (unsigned long long)run.outputOffset);
        }
        if (shown < r.runs.size())
            text += wxString::Format("  ... %zu more in the report\n", r.runs.size() - shown);
    } else if (r.sha256.empty()) {
        text += "\nByte runs and hashes are in the report: tick \"Write a report\" before the run.\n";
    }
    return text;
}

}  // namespace salvora
