#include "LaterScans.h"

#include <algorithm>
#include <cstring>

#include "EndsAhead.h"

namespace salvora::fragments {

ClusterKind KindOfCluster(const uint8_t* head, size_t got) {
    if (got == 0 || (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) ||
        std::all_of(head, head + got, [](uint8_t b) { return b == 0; }))
        return kNeverContinues;
    const bool text = std::all_of(head, head + got, [](uint8_t b) {
        return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n' || b == '\r';
    });
    return text ? kText : kMayContinue;
}

ClusterKind LaterScans::Kind(int64_t k) {
    auto known = kinds_.find(k);
    if (known == kinds_.end()) {
        const uint8_t* head = nullptr;
        const size_t got = reader_.Read(k, size_t(cl_), head);
        known = kinds_.emplace(k, KindOfCluster(head, got)).first;
    }
    return known->second;
}

int64_t LaterScans::MarkerIn(int64_t k) {
    auto known = markers_.find(k);
    if (known != markers_.end())
        return known->second;
    // The cluster and a few bytes after it, for a run of 0xFF at its end.
    constexpr size_t kAfter = 16;
    const uint8_t* data = nullptr;
    const size_t got = reader_.Read(k, size_t(cl_) + kAfter, data);
    const size_t own = std::min(got, size_t(cl_));
    int64_t found = -1;
    for (size_t i = 0; i < own;) {
        const void* hit = std::memchr(data + i, 0xFF, own - i);
        if (hit == nullptr)
            break;
        const size_t at = size_t(static_cast<const uint8_t*>(hit) - data);
        size_t last = at;
        while (last + 1 < got && data[last + 1] == 0xFF)
            ++last;
        if (last + 1 >= got) {
            found = -2;
            break;
        }
        const uint8_t code = data[last + 1];
        if (code == 0x00 || (code >= 0xD0 && code <= 0xD7)) {
            i = last + 2;
            continue;
        }
        found = k + int64_t(at);
        break;
    }
    markers_.emplace(k, found);
    return found;
}

int LaterScans::Ways(const ScanDecoder& base, int64_t k, std::vector<FragmentPiece>& taken, std::vector<FragmentPiece>& way) {
    const int64_t seam = base.FedOffset();
    int64_t stop = 0;  // where this piece stops going on, in the input
    {
        ScanDecoder t = base;  // given up before the search below
        DecodeOn(t, k, taken);
        if (spent_.Over())
            return 0;
        if (Ends(t)) {
            way = {{k, uint64_t(t.EndOffset() - seam)}};
            return 1;
        }
        if (t.Ended())
            return 0;  // a scan or a refinement passed over
        if (taken.size() + 2 > spent_.bounds.maxPieces)
            return 0;  // this piece and one more would be too many
        // It ends at a cluster boundary at or before its break (or where
        // another image's clusters begin).
        stop = k + ((t.Break() != ScanBreak::none ? t.BreakOffset() : t.FedOffset()) - seam);
    }
    // Every cut's first round before any cut's second: a cut a cluster
    // too late leaves no candidate that ends the image where it lies, and
    // its second round could spend every search left on ways through
    // more pieces before the right cut had its turn. The first rounds of
    // all the cuts make one of the image's searches, each cut's second
    // round one more. A cut's decoder is fed again for its second round:
    // kept through the searches below, the three would hold two more
    // copies of the decoder at every depth than the searches are bounded
    // for (LimitSearches).
    bool firstCounted = false;
    Tried tried[kLaterCuts];  // by cut: what its first round found, for its second
    for (const Round round : {Round::first, Round::second}) {
        for (int back = 0; back < kLaterCuts; ++back) {
            const int64_t cut = Boundary(stop) - back * cl_;
            if (cut <= k)
                break;
            ScanDecoder b = base;
            FeedRange(b, reader_, k, cut, spent_);
            if (b.Break() != ScanBreak::none || b.Ended() || !b.InScan())
                continue;
            if ((round == Round::second || !firstCounted) && !TakeSearch())
                return 0;
            firstCounted = true;
            taken.push_back({k, uint64_t(cut - k)});
            std::vector<FragmentPiece> rest;
            const int ways = Next(b, cut, taken, rest, round, tried[back]);
            taken.pop_back();
            if (spent_.Over())
                return 0;
            if (ways == 1) {
                way = {{k, uint64_t(cut - k)}};
                way.insert(way.end(), rest.begin(), rest.end());
                return 1;
            }
            // Two ways on: the structure cannot settle the rest of this
            // image, whichever cut (in the last refinement of a band, a
            // cluster more or less on either side of a join may still end
            // it); no other cut is tried.
            if (ways > 1)
                return 2;
        }
    }
    return 0;
}

int LaterScans::EndWhereTheyLie(const ScanDecoder& base, const std::vector<int64_t>& candidates,
                                const std::vector<FragmentPiece>& taken, std::vector<FragmentPiece>& way,
                                std::vector<std::pair<int64_t, int64_t>>* reach, Reached* known) {
    int ways = 0;
    const int64_t seam = base.FedOffset();
    ScanDecoder t = base;
    for (const int64_t c : candidates) {
        if (known != nullptr) {
            const auto went = known->find(c);
            if (went != known->end()) {
                if (!went->second.ends) {
                    if (reach != nullptr)
                        reach->push_back({went->second.at, c});
                } else if (ways++ == 0) {
                    way = {{c, uint64_t(went->second.at - seam)}};
                } else {
                    return 2;
                }
                continue;
            }
        }
        t.RetryFrom(base);
        DecodeOn(t, c, taken);
        if (spent_.Over())
            return 0;
        if (Ends(t)) {
            if (ways++ == 0)
                way = {{c, uint64_t(t.EndOffset() - seam)}};
            if (ways > 1)
                return 2;
        } else {
            const int64_t went = t.Break() != ScanBreak::none ? t.BreakOffset() : t.FedOffset();
            if (reach != nullptr)
                reach->push_back({went, c});
            if (known != nullptr)
                known->emplace(c, Went{went, false});
        }
    }
    return ways;
}

int LaterScans::Follow(const ScanDecoder& base, const std::vector<int64_t>& candidates, std::vector<FragmentPiece>& taken,
           std::vector<FragmentPiece>& way, Reached* known) {
    if (candidates.empty())
        return 0;
    // Each decoded on as far as it goes where it lies: one that ends the
    // image there needs no more pieces.
    std::vector<std::pair<int64_t, int64_t>> reach;  // how far in the image, the candidate
    const int64_t seam = base.FedOffset();
    int ways = EndWhereTheyLie(base, candidates, taken, way, &reach, known);
    if (ways != 0 || spent_.Over())
        return ways;
    // None does: those that went furthest are followed through their
    // next breaks (another image's data or a piece of this one out of
    // place goes less far than the piece that continues it).
    std::stable_sort(reach.begin(), reach.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    while (reach.size() > 1 && (reach.size() > kFollowed || reach.back().first - seam < (reach.front().first - seam) / 2))
        reach.pop_back();
    for (const auto& r : reach) {
        std::vector<FragmentPiece> rest;
        const int n = Ways(base, r.second, taken, rest);
        if (n > 0 && ways == 0)
            way = rest;
        ways += n;
        if (ways > 1 || spent_.Over())
            break;
    }
    return std::min(ways, 2);
}

LaterScans::Trial LaterScans::Passes(ScanDecoder& trial, const ScanDecoder& base, int64_t k, const std::vector<FragmentPiece>& taken) {
    const uint8_t* head = nullptr;
    const size_t got = reader_.Read(k, size_t(cl_), head);
    if (base.SureToBreak(head, got))
        return kFails;
    trial.RetryFrom(base);
    trial.Feed(head, got);
    spent_.decoded += got;
    const int n = FeedTrial(trial, reader_, k + cl_, cl_, kTrialClusters, spent_,
                            [&](int64_t at) { return !Free(at, taken) || Kind(at) != kMayContinue; });
    if (trial.Ended())
        return Ends(trial) ? kWhole : kFails;
    if (trial.Break() == ScanBreak::none && n == kTrialClusters)
        return kWhole;
    // It broke, or stopped where another image's or piece's clusters
    // begin, or at the input's end: a short piece at most.
    const int64_t stop = trial.Break() != ScanBreak::none ? trial.BreakOffset() : trial.FedOffset();
    return stop >= base.FedOffset() + std::max(cl_, kShortPieceBytes) ? kShort : kFails;
}

bool LaterScans::TakeSearch() {
    if (searchesLeft_ == 0) {
        exhausted_ = true;
        return false;
    }
    --searchesLeft_;
    return true;
}

void LaterScans::DecodeOnFrom(ScanDecoder& t, int64_t k, int64_t at, const std::vector<FragmentPiece>& taken) {
    for (; t.Break() == ScanBreak::none && !t.Ended() && at < reader_.Length() &&
           at - k < int64_t(spent_.bounds.forwardBytes) && !spent_.Over();
         at += cl_) {
        if (at != k && (!Free(at, taken) || Kind(at) != kMayContinue))
            break;
        FeedCluster(t, reader_, at, cl_, spent_);
    }
}

void LaterScans::DecodeOnAfterTrial(ScanDecoder& t, int64_t k, const std::vector<FragmentPiece>& taken, Reached& known) {
    const int64_t after = k + int64_t(kTrialClusters) * cl_;
    if (t.Break() != ScanBreak::none || t.Ended() || after - k > int64_t(spent_.bounds.forwardBytes) ||
        known.count(k) != 0)
        return;
    for (int64_t at = k + cl_; at < after; at += cl_)
        if (!Free(at, taken) || Kind(at) != kMayContinue)
            return;  // the trial went where decoding on would not
    DecodeOnFrom(t, k, after, taken);
    if (spent_.Over())
        return;
    if (Ends(t))
        known.emplace(k, Went{t.EndOffset(), true});
    else
        known.emplace(k, Went{t.Break() != ScanBreak::none ? t.BreakOffset() : t.FedOffset(), false});
}

int LaterScans::Next(const ScanDecoder& b, int64_t cut, std::vector<FragmentPiece>& taken, std::vector<FragmentPiece>& way,
                     Round round, Tried& found) {
    ScanDecoder trial = b;
    std::unordered_map<int64_t, Trial>& tried = found.trials;  // each cluster is tried once
    std::vector<int64_t> whole, shortOnes;
    Reached& reached = found.reached;  // how far those decoded on went
    const uint64_t leastBits = round == Round::first ? b.LeastBitsToScanEnd() : 0;  // for the first round's filter
    auto consider = [&](int64_t c, EndsAhead* ahead) {
        if (!Free(c, taken) || Kind(c) != kMayContinue || (ahead != nullptr && !ahead->MayEnd(c, leastBits)))
            return;
        auto known = tried.find(c);
        if (known == tried.end()) {
            ++spent_.tried;
            known = tried.emplace(c, Passes(trial, b, c, taken)).first;
            if (known->second == kWhole && ahead != nullptr)
                DecodeOnAfterTrial(trial, c, taken, reached);
        }
        if (known->second == kWhole)
            whole.push_back(c);
        else if (known->second == kShort && shortOnes.size() < kShortFollowed)
            shortOnes.push_back(c);
    };
    // First only the candidates that could end the image where they lie:
    // when one of them does, the rest (which cannot) would change nothing.
    if (round == Round::first) {
        EndsAhead ahead(*this, b, taken);
        InReach(cut, [&](int64_t c) { consider(c, &ahead); });
        return EndWhereTheyLie(b, whole, taken, way, nullptr, &reached);
    }
    InReach(cut, [&](int64_t c) { consider(c, nullptr); });
    const int ways = Follow(b, whole, taken, way, &reached);
    return ways > 0 ? ways : Follow(b, shortOnes, taken, way, &reached);
}

}  // namespace salvora::fragments
