#include "EndsAhead.h"

#include "LaterScans.h"

namespace salvora::fragments {

EndsAhead::EndsAhead(LaterScans& later, const ScanDecoder& base, const std::vector<FragmentPiece>& taken)
    : later_(later), base_(base), taken_(taken), skimmer_(base) {}

bool EndsAhead::Continues(int64_t at) {
    return later_.Free(at, taken_) && later_.Kind(at) == kMayContinue;
}

bool EndsAhead::MayEnd(int64_t k, uint64_t leastBits) {
    if (!base_.Progressive() || !base_.InScan())
        return true;
    const int64_t end = ScanEndFrom(k);
    if (end == kUnknown)
        return true;
    if (end == kNoEnd)
        return false;
    // Every byte before the marker gives at most eight bits (a stuffed 0xFF
    // fewer, a restart marker none).
    if (uint64_t(end - k) < (leastBits + 7) / 8)
        return false;
    auto known = ends_.find(end);
    if (known == ends_.end())
        known = ends_.emplace(end, !NoSegments(end) && EndsFrom(end)).first;
    return known->second;
}

bool EndsAhead::NoSegments(int64_t marker) {
    // Segments are followed while they lie in the input; the first that may
    // go on (a scan, the end, anything past a few of them) leaves it to the
    // skim. Whether a cluster on the way is free does not matter here: a
    // decoder stopped before the bytes cannot end the image either.
    Reader& reader = later_.Input();
    const uint8_t* window = nullptr;
    int64_t windowAt = 0;
    size_t windowHas = 0;
    auto byteAt = [&](int64_t at) -> int {
        if (at < windowAt || at >= windowAt + int64_t(windowHas)) {
            windowAt = at;
            windowHas = reader.Read(at, 512, window);
            if (windowHas == 0)
                return -1;
        }
        return window[at - windowAt];
    };
    int64_t at = marker;
    for (int segments = 0; segments < 8; ++segments) {
        const int first = byteAt(at);
        if (first != 0xFF)
            return first >= 0;  // a segment not followed by a marker breaks the decoder
        int code = first;
        for (int fill = 0; code == 0xFF && fill < 64; ++fill)
            code = byteAt(++at);  // fill before the marker
        if (code < 0 || code == 0xFF)
            return false;
        if (code == 0xDA || code == 0xD9 || code == 0x01)
            return false;  // a scan, the end, or a marker standing alone: the skim reads on
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4;
        if (code == 0x00 || code == 0xD8 || (code >= 0xD0 && code <= 0xD7) || code == 0xDC || frame)
            return true;  // cannot stand after a scan (a frame is given once)
        const int high = byteAt(at + 1), low = byteAt(at + 2);
        if (high < 0 || low < 0)
            return false;
        const int64_t length = int64_t(high) << 8 | low;
        if (length < 2)
            return true;
        at += 1 + length;
    }
    return false;
}

int64_t EndsAhead::ScanEndFrom(int64_t k) {
    const int64_t cl = later_.ClusterSize();
    const int64_t reach = int64_t(later_.Spending().bounds.forwardBytes);
    std::vector<int64_t> passed;  // clusters with no marker, that come to the same end
    int64_t end = kNoEnd;
    for (int64_t at = k;; at += cl) {
        if (at >= later_.Input().Length() || at - k >= reach || (at != k && !Continues(at)))
            break;  // the decoding of a candidate stops before this cluster
        if (at != k) {
            auto known = endFrom_.find(at);
            if (known != endFrom_.end()) {
                end = known->second;
                break;
            }
        }
        const int64_t marker = later_.MarkerIn(at);
        if (marker != kNoEnd) {
            end = marker;
            break;
        }
        passed.push_back(at);
    }
    // A cluster passed on the way ends where k does, unless k's reach ran
    // out before the end (it is closer to it).
    if (end != kNoEnd)
        for (const int64_t at : passed)
            endFrom_[at] = end;
    return end;
}

bool EndsAhead::EndsFrom(int64_t marker) {
    if (!skimmerFresh_)
        skimmer_.RetryFrom(base_);
    skimmerFresh_ = false;
    skimmer_.Skim();
    Reader& reader = later_.Input();
    Spent& spent = later_.Spending();
    const int64_t cl = later_.ClusterSize();
    // As far as a candidate's decoding could go on: through free clusters,
    // within the reach of the cluster the marker lies in (the closest a
    // candidate before it can start).
    const int64_t first = later_.Boundary(marker);
    const int64_t reach = int64_t(spent.bounds.forwardBytes);
    // A scan that codes a bit its band is not at can never be undone: the
    // skim stops there.
    auto goesOn = [&] {
        return skimmer_.Break() == ScanBreak::none && !skimmer_.Ended() && skimmer_.RefinedInOrder() && !spent.Over();
    };
    FeedRange(skimmer_, reader, marker, first + cl, spent);
    for (int64_t at = first + cl; at < reader.Length() && at - first < reach && goesOn(); at += cl) {
        if (!Continues(at))
            break;
        FeedRange(skimmer_, reader, at, at + cl, spent);
    }
    if (spent.Over())
        return true;  // not known: the search stops on its bound anyway
    return skimmer_.Ended() && skimmer_.Break() == ScanBreak::none && skimmer_.FullyRefined();
}

}  // namespace salvora::fragments
