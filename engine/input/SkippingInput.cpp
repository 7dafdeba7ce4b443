#include "SkippingInput.h"

#include <algorithm>
#include <wx/log.h>

namespace salvora {

namespace {
// Disks fail in sectors: steps are whole sectors, starting with one.
constexpr int64_t kSector = 512;
}

SkippingInput::SkippingInput(InputSource& inner_, const wxString& name_) : inner(inner_), name(name_) {}

int64_t SkippingInput::ReadAt(int64_t offset, void* buffer, size_t n)
{
    const int64_t whole = inner.ReadAt(offset, buffer, n);
    if (whole >= 0 || n <= 1)
        return whole;  // a short read stops where the next byte cannot be read
    // Failed as a whole: read on in pieces, halved while they fail, down to
    // one byte; a read of nothing is the end of the input.
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    size_t piece = n / 2;
    while (done < n) {
        piece = std::min(piece, n - done);
        const int64_t got = inner.ReadAt(offset + static_cast<int64_t>(done), out + done, piece);
        if (got == 0)
            break;
        if (got > 0) {
            done += static_cast<size_t>(got);
            if (static_cast<size_t>(got) < piece)
                break;  // stopped short where the next byte cannot be read
            continue;
        }
        if (piece == 1)
            break;
        piece /= 2;
    }
    return done > 0 ? static_cast<int64_t>(done) : -1;
}

SkippingInput::Probe SkippingInput::At(int64_t offset)
{
    if (offset >= length)
        return Probe::End;
    ++probes;
    uint8_t byte;
    const int64_t got = inner.ReadAt(offset, &byte, 1);
    if (got > 0)
        return Probe::Readable;
    return got == 0 ? Probe::End : Probe::Unreadable;
}

int64_t SkippingInput::ReadableFrom(int64_t offset)
{
    if (offset < 0 || offset >= length)
        return offset;
    // A stretch already known: the walk of an image and the search both meet it.
    for (const MediaRange& range : skipped)
        if (offset >= range.offset && offset < range.offset + range.length)
            return range.offset + range.length;
    // A read that stopped short where the input ends (or where it shrank
    // since it was opened) is the end, not damage.
    if (At(offset) != Probe::Unreadable)
        return offset;

    // Out in steps that double while they fail, as rescue tools do, so a
    // long dead stretch costs few reads (each may take the disk seconds)...
    int64_t bad = offset;
    int64_t step = kSector;
    int64_t good = (offset / kSector + 1) * kSector;
    while (At(good) == Probe::Unreadable) {
        bad = good;
        if (step < (int64_t(1) << 40))
            step *= 2;
        good = bad > length - step ? length : bad + step;
    }
    // ...then back in halves to the first sector that reads (or the end).
    int64_t lo = bad, hi = std::min(good, length);  // lo unreadable, hi readable or the end
    while (hi - lo > kSector) {
        const int64_t mid = lo + std::max<int64_t>((hi - lo) / 2 / kSector, 1) * kSector;
        if (At(mid) == Probe::Unreadable)
            lo = mid;
        else
            hi = mid;
    }
    const int64_t end = hi;
    const MediaRange range{offset, end - offset};
    skipped.insert(std::upper_bound(skipped.begin(), skipped.end(), range,
                                    [](const MediaRange& a, const MediaRange& b) { return a.offset < b.offset; }),
                   range);
    const wxString why = inner.ReadErrorText();
    wxLogError("Error - Input at offset %lld (%lld bytes) cannot be read%s; skipped, the search goes on after it:\n%s",
               static_cast<long long>(range.offset), static_cast<long long>(range.length),
               why.empty() ? wxString() : " (" + why + ")", name);
    return end;
}

std::vector<MediaRange> SkippingInput::UnreadableRanges() const
{
    std::vector<MediaRange> all = inner.UnreadableRanges();
    all.insert(all.end(), skipped.begin(), skipped.end());
    std::sort(all.begin(), all.end(), [](const MediaRange& a, const MediaRange& b) { return a.offset < b.offset; });
    return all;
}

}  // namespace salvora
