#include "FragmentSearch.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>

#include "EndsAhead.h"
#include "FragmentReading.h"
#include "LaterScans.h"
#include "ScanDecoder.h"

namespace salvora {

namespace {

using namespace fragments;

// A sound stretch after a join: at least this many luminance blocks compared
// with the blocks above them (or the image's end in its place), read from
// at least one whole cluster, and no more than kTrialClusters clusters read.
constexpr uint64_t kSeamBlocks = 64;
// Cluster boundaries tried as the place of the break, per break.
constexpr size_t kMaxCuts = 7;
// Candidates about as good as the best that are decoded on to settle a close call.
constexpr size_t kCloseCalls = 8;
constexpr uint32_t kContentStep = 512;
// A progressive image's first scan holds a few bits a block: its content is
// judged in shorter stretches.
constexpr uint32_t kProgressiveStep = 128;
// The largest progressive image searched (2^21 blocks, about 90 megapixels
// at 4:2:0): the search holds up to ten copies of its decoder at a break,
// each with a mask of 8 bytes per block, and two more for each search after
// a break in a later scan (LaterScans::LimitSearches).
constexpr uint64_t kMaxSearchedBlocks = uint64_t(1) << 21;

// Where the content of the scan stops being this picture, by cluster: the
// boundary (an image offset) before the first cluster from `from` on whose
// blocks jump far from the blocks above them, or are coded to their last
// coefficient where earlier clusters hardly were, confirmed by the cluster
// after it where there is one; -1 when none does.
int64_t ContentBreak(const ScanDecoder& d, int64_t from, int64_t phase, int64_t cluster) {
    // Clusters of too few compared blocks say little either way.
    constexpr uint64_t kFewest = 8;
    const auto& points = d.Checkpoints();
    double jumpSum = 0, fullSum = 0;
    int jumpCount = 0, fullCount = 0;
    auto odd = [&](const ScanTotals& c, double jumpFactor) {
        const bool jumps = c.jumps >= kFewest && jumpCount >= 3 &&
                           c.MeanJump() > std::max(16.0, jumpFactor * jumpSum / jumpCount);
        const bool full = c.lumaBlocks >= kFewest && fullCount >= 3 && c.FullShare() > 0.5 &&
                          fullSum / fullCount < 0.1;
        return jumps || full;
    };
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const ScanTotals c = points[i + 1].totals.Since(points[i].totals);
        if (points[i].imageOffset >= from && odd(c, 3.0)) {
            bool confirmed = true;
            if (i + 2 < points.size()) {
                const ScanTotals next = points[i + 2].totals.Since(points[i + 1].totals);
                confirmed = (next.jumps < kFewest && next.lumaBlocks < kFewest) || odd(next, 2.0);
            }
            if (confirmed) {
                const int64_t at = phase + points[i].imageOffset;
                return (at + cluster - 1) / cluster * cluster - phase;
            }
        }
        if (c.jumps >= kFewest) {
            jumpSum += c.MeanJump();
            ++jumpCount;
        }
        if (c.lumaBlocks >= kFewest) {
            fullSum += c.FullShare();
            ++fullCount;
        }
    }
    return -1;
}

struct Candidate {
    int64_t offset = -1;
    double score = 0;
};

}  // namespace

void ClaimedRanges::Claim(int64_t offset, uint64_t length) {
    if (length == 0)
        return;
    int64_t start = offset, end = offset + int64_t(length);
    auto it = ranges_.upper_bound(start);
    if (it != ranges_.begin() && std::prev(it)->second >= start)
        --it;
    while (it != ranges_.end() && it->first <= end) {
        start = std::min(start, it->first);
        end = std::max(end, it->second);
        it = ranges_.erase(it);
    }
    ranges_.emplace(start, end);
}

int64_t ClaimedRanges::NextFrom(int64_t offset) const {
    auto it = ranges_.upper_bound(offset);
    if (it != ranges_.begin() && std::prev(it)->second > offset)
        return offset;
    return it == ranges_.end() ? std::numeric_limits<int64_t>::max() : it->first;
}

bool ClaimedRanges::Overlaps(int64_t offset, uint64_t length) const {
    const int64_t end = offset + int64_t(length);
    auto it = ranges_.upper_bound(offset);
    if (it != ranges_.begin() && std::prev(it)->second > offset)
        return true;
    return it != ranges_.end() && it->first < end;
}

uint32_t ClusterOfHeaders(const std::vector<int64_t>& headerOffsets) {
    if (headerOffsets.size() < 4)
        return 512;
    for (uint32_t cluster = 1u << 20; cluster > 512; cluster >>= 1) {
        size_t on = 0;
        for (int64_t offset : headerOffsets)
            on += offset % cluster == 0;
        if (on * 5 >= headerOffsets.size() * 4)
            return cluster;
    }
    return 512;
}

FragmentResult FindFragments(InputSource& input, int64_t inputLength, int64_t headerOffset,
                             const FragmentBounds& bounds, const ClaimedRanges& claimed) {
    FragmentResult result;
    const int64_t cl = bounds.cluster;
    // The clusters are those of the image's own header: a file begins on a
    // cluster, and a file system's clusters need not begin on a multiple of
    // their size in the input (a FAT's data area begins after its tables).
    const int64_t phase = headerOffset % cl;
    auto Boundary = [&](int64_t at) { return ClusterStart(at, phase, cl); };
    Reader reader(input, inputLength);
    Spent spent{bounds};
    LaterScans later(reader, spent, claimed, headerOffset);
    std::vector<FragmentPiece> pieces;  // finished, in image order
    int64_t pieceStart = headerOffset;  // the current piece, in the input
    int64_t pieceImage = 0;             // and where it begins in the image
    auto finish = [&](FragmentResult::Kind kind, std::string why) {
        result.kind = kind;
        result.why = std::move(why);
        result.candidatesTried = spent.tried;
        result.bytesDecoded = spent.decoded;
        if (kind != FragmentResult::Kind::rejoined)
            result.pieces.clear();
        return result;
    };
    auto overBound = [&] {
        return finish(FragmentResult::Kind::notFound,
                      spent.tried > bounds.maxCandidates
                          ? "the search for its pieces reached its bound of " + std::to_string(bounds.maxCandidates) +
                                " clusters tried"
                          : "the search for its pieces reached its bound of " +
                                std::to_string(bounds.maxDecodedBytes) + " bytes decoded");
    };

    uint32_t step = kContentStep;
    for (;;) {
        // Checkpoints every 512 bytes (every cluster boundary is one of
        // them): the content is judged in stretches small enough to place
        // a break in the first clusters of an image.
        ScanDecoder d(step, headerOffset, kProgressiveStep);
        d.KeepScanStarts();
        FeedPieces(d, reader, pieces, spent);
        // The piece goes on as far as the next of the image's own pieces,
        // or another image's clusters: bytes are never given twice.
        int64_t pieceEnd = inputLength;
        for (const FragmentPiece& p : pieces)
            if (p.offset > pieceStart)
                pieceEnd = std::min(pieceEnd, p.offset);
        if (pieceStart != headerOffset)
            pieceEnd = std::min(pieceEnd, claimed.NextFrom(pieceStart));
        FeedRange(d, reader, pieceStart, pieceEnd, spent);
        if (spent.Over())
            return overBound();
        if (d.Break() == ScanBreak::unsupported)
            return finish(FragmentResult::Kind::notJudged, "its coding is not followed by the search for pieces");
        if (d.Break() == ScanBreak::none && !d.Ended())
            d.Finish();  // the input ended inside it
        if (d.Progressive() && step != kProgressiveStep) {
            // Its checkpoints were kept closer from its frame on.
            later.LimitSearches(d.MaskedBlocks());
            step = kProgressiveStep;
        }
        // An image that decodes to its end marker after all its blocks is
        // left whole: its content alone never makes it pieces.
        int64_t content = d.Ended() ? -1 : ContentBreak(d, pieceImage, headerOffset, step);
        if (content >= 0)
            content = Boundary(headerOffset + content) - headerOffset;  // the cluster it lies in
        if (d.Ended()) {
            const FragmentPiece last{pieceStart, uint64_t(d.EndOffset() - pieceImage)};
            if (pieces.empty())
                return finish(FragmentResult::Kind::intact, "");
            pieces.push_back(last);
            result.pieces = pieces;
            return finish(FragmentResult::Kind::rejoined, "");
        }
        if (d.Progressive() && d.MaskedBlocks() > kMaxSearchedBlocks)
            return finish(FragmentResult::Kind::notFound, "a progressive image of more than " +
                                                              std::to_string(kMaxSearchedBlocks) +
                                                              " blocks is not searched for pieces");
        if (pieces.size() + 1 >= bounds.maxPieces)
            return finish(FragmentResult::Kind::notFound,
                          "more than " + std::to_string(bounds.maxPieces) + " pieces would be needed");

        // Where the break lies, in the input: not after the decoder's break
        // (the data before that decoded), the content's boundary first.
        int64_t breakImage = d.BreakOffset();
        if (content >= 0)
            breakImage = std::min(breakImage, content + cl);
        const int64_t breakInput = pieceStart + (breakImage - pieceImage);
        const int64_t decoderBreak = pieceStart + (d.BreakOffset() - pieceImage);
        std::vector<int64_t> cuts;
        auto addCut = [&](int64_t cut, int64_t limit) {
            if (cut > pieceStart && cut <= limit && cuts.size() < kMaxCuts &&
                std::find(cuts.begin(), cuts.end(), cut) == cuts.end())
                cuts.push_back(cut);
        };
        // The content is seen a little after it changes: its cluster first,
        // then those before; then the clusters before the break. A change of
        // content the image's own bytes go on from is no break: then the
        // clusters before the decoder's break follow.
        if (content >= 0)
            for (int back = 0; back < 4; ++back)
                addCut(pieceStart + (content - pieceImage) - back * cl, breakInput);
        for (const int64_t limit : {breakInput, decoderBreak})
            for (int back = 0; back < 3; ++back)
                addCut(Boundary(limit) - back * cl, limit);
        if (cuts.empty())
            return finish(FragmentResult::Kind::notFound, "it breaks inside its first cluster");

        // The decoder as it stands at each cut: the image is fed once, and a
        // copy taken as each cut is passed. It is fed from where the latest
        // scan's data begins when every cut lies after that in this piece,
        // else from its header. No trial needs checkpoints, so none are kept.
        std::vector<int64_t> ascending = cuts;
        std::sort(ascending.begin(), ascending.end());
        std::vector<ScanDecoder> bases;
        bases.reserve(ascending.size());
        {
            ScanDecoder feeder(0, headerOffset);
            int64_t fed = pieceStart;
            const ScanDecoder* scanStart = d.ScanStart();
            if (scanStart != nullptr && scanStart->FedOffset() >= pieceImage &&
                pieceStart + (scanStart->FedOffset() - pieceImage) <= ascending.front()) {
                feeder = *scanStart;
                fed = pieceStart + (scanStart->FedOffset() - pieceImage);
            } else {
                FeedPieces(feeder, reader, pieces, spent);
            }
            for (const int64_t cut : ascending) {
                FeedRange(feeder, reader, fed, cut, spent);
                fed = cut;
                bases.push_back(feeder);
            }
            if (spent.Over())
                return overBound();
        }

        // Which candidates could end the image where they lie is the same
        // from every cut in one scan (the rest of the scan is skimmed, and
        // later scans read none of what it codes): told once per scan, with
        // the least of the piece taken (more clusters free: never fewer
        // candidates than from the cut itself).
        std::vector<FragmentPiece> leastTaken = pieces;
        leastTaken.push_back({pieceStart, uint64_t(ascending.front() - pieceStart)});
        std::map<int, std::unique_ptr<EndsAhead>> aheads;
        bool joined = false;
        uint64_t lastLength = 0;  // a way joined on structure: its last piece, which ends the image
        bool ambiguous = false;
        bool inData = false;      // a cut lies in the image's entropy-coded data
        bool beforeData = false;  // one lies before it
        bool onlyStructure = true;  // every cut lies where the blocks are not scored
        for (const int64_t cut : cuts) {
            const ScanDecoder& base =
                bases[size_t(std::lower_bound(ascending.begin(), ascending.end(), cut) - ascending.begin())];
            if (base.Break() != ScanBreak::none || base.Ended())
                continue;
            // Only decoded bytes can tell a join from a wrong one: in a
            // segment before the image data (a comment, EXIF) any bytes
            // would pass, so a cut there could join the bytes of a gap in.
            if (!base.InScan()) {
                // A cut between two scans of a progressive image lies after its first data.
                beforeData = beforeData || !base.Progressive() || base.ScansSeen() == 0;
                continue;
            }
            inData = true;
            // In a progressive image only the first scan of the luminance DC
            // values is scored; a break in any later scan is judged by
            // structure: every scan after it decodes to exactly its blocks
            // and the image ends with its end marker.
            const bool scored = !base.Progressive() || base.Scoring();
            onlyStructure = onlyStructure && !scored;
            const ScanTotals before = base.Totals();
            const double jumpLimit = std::max(12.0, 3.0 * before.MeanJump());
            const bool fullIsOdd = before.lumaBlocks == 0 || before.FullShare() < 0.1;
            std::vector<FragmentPiece> taken = pieces;
            taken.push_back({pieceStart, uint64_t(cut - pieceStart)});

            // The accepted candidates, best first; a few are kept to settle
            // a close call.
            std::vector<Candidate> accepted;
            // The candidates of a progressive image accepted on structure
            // alone (its blocks there are not scored), in the order found:
            // one is joined only when it alone goes on to the image's end.
            std::vector<int64_t> structural;
            // And those that break within their trial but may be short pieces.
            std::vector<int64_t> shortOnes;
            // One decoder for every trial: assigning the base to it again
            // reuses its buffers, where a fresh copy would allocate them.
            ScanDecoder trial = base;
            // When given, only the candidates that could end the image where they lie.
            EndsAhead* ahead = nullptr;
            uint64_t leastBits = 0;  // the fewest bits to the scan's end, for that filter
            // What a trial of cluster k makes of it; each cluster is tried
            // once for this cut, and what it made of it kept.
            enum class Verdict { none, shortPiece, structure, close };
            struct Outcome {
                Verdict verdict = Verdict::none;
                double score = 0;
            };
            std::unordered_map<int64_t, Outcome> outcomes;
            Reached reached;  // how far the candidates decoded on went
            auto judge = [&](int64_t k) -> Outcome {
                ++spent.tried;
                const uint8_t* head = nullptr;
                const size_t got = reader.Read(k, size_t(cl), head);
                if (base.SureToBreak(head, got))
                    return {};  // a marker stands where the image's blocks must go on
                ScanDecoder& t = trial;
                t.RetryFrom(base);
                const ScanTotals seam0 = t.Totals();
                t.Feed(head, got);  // the cluster read above
                spent.decoded += got;
                const int n = FeedTrial(t, reader, k + cl, cl, kTrialClusters, spent, [&](int64_t at) {
                    return (scored && t.Totals().Since(seam0).jumps >= kSeamBlocks) ||
                           claimed.Overlaps(at, uint64_t(cl)) || Overlaps(taken, at, uint64_t(cl));
                });
                // In a later scan, a trial that broke or stopped early (at
                // another image's or piece's cluster, or the input's end) may
                // still be a short piece when it decoded enough first; not the
                // bytes right after the cut: a gap's first cluster may decode
                // whole before it breaks.
                if (!scored && !t.Ended() && (t.Break() != ScanBreak::none || n < kTrialClusters)) {
                    const int64_t stop = t.Break() != ScanBreak::none ? t.BreakOffset() : t.FedOffset();
                    if (k != cut && stop >= base.FedOffset() + std::max(cl, kShortPieceBytes))
                        return {Verdict::shortPiece};
                    return {};
                }
                if (t.Break() != ScanBreak::none || (t.Ended() && !t.FullyRefined()))
                    return {};  // it breaks, or ends with a scan or a refinement passed over
                const ScanTotals seam = t.Totals().Since(seam0);
                // A progressive image whose scored scan ended before enough
                // blocks were compared is judged by its structure as well.
                const bool mustEnd = base.Progressive() && !t.Ended() && (!scored || seam.jumps < kSeamBlocks);
                if (!t.Ended() && !mustEnd && seam.jumps < kSeamBlocks && before.jumps > 0)
                    return {};  // too little to judge the join by
                if (seam.jumps > 0 && seam.MeanJump() > jumpLimit)
                    return {};
                if (fullIsOdd && seam.lumaBlocks >= 4 && seam.FullShare() > 0.5)
                    return {};
                if (mustEnd)
                    return {Verdict::structure};
                return {Verdict::close, seam.jumps > 0 ? seam.MeanJump() : 0.0};
            };
            auto tryCluster = [&](int64_t k) {
                if (!later.Free(k, taken))
                    return;
                // Where the blocks are judged by structure alone, text is
                // passed over as well: its bytes decode as a later scan's
                // for a long way.
                const ClusterKind kind = later.Kind(k);
                if (kind == kNeverContinues || (kind == kText && !scored))
                    return;
                if (ahead != nullptr && !ahead->MayEnd(k, leastBits))
                    return;
                auto known = outcomes.find(k);
                if (known == outcomes.end()) {
                    known = outcomes.emplace(k, judge(k)).first;
                    // Those that can only end the image where they lie
                    // are decoded on from their trial.
                    if (ahead != nullptr && known->second.verdict == Verdict::structure)
                        later.DecodeOnAfterTrial(trial, k, taken, reached);
                }
                const Outcome& o = known->second;
                if (o.verdict == Verdict::shortPiece && shortOnes.size() < kShortFollowed) {
                    shortOnes.push_back(k);
                } else if (o.verdict == Verdict::structure) {
                    structural.push_back(k);
                } else if (o.verdict == Verdict::close) {
                    const Candidate found{k, o.score};
                    accepted.insert(std::upper_bound(accepted.begin(), accepted.end(), found,
                                                     [](const Candidate& a, const Candidate& b) { return a.score < b.score; }),
                                    found);
                    if (accepted.size() > kCloseCalls)
                        accepted.pop_back();
                }
            };
            // First the bytes after the cut: when they continue the image,
            // the break is later and no other cluster is tried here.
            tryCluster(cut);
            if (!accepted.empty() || !structural.empty())
                continue;
            // Forwards, then backwards: between the header and the break (the
            // image's own pieces are passed over), then before the header, as
            // far as forwards.
            auto sweep = [&] {
                for (uint64_t j = 1; j <= bounds.forwardClusters && uint64_t(j * cl) <= bounds.forwardBytes; ++j) {
                    tryCluster(cut + int64_t(j) * cl);
                    if (spent.Over())
                        return false;
                }
                const int64_t lowest = std::max<int64_t>(
                    0, headerOffset - int64_t(std::min<uint64_t>(bounds.forwardBytes, bounds.forwardClusters * uint64_t(cl))));
                for (int64_t k = cut - cl; k >= lowest; k -= cl) {
                    tryCluster(k);
                    if (spent.Over())
                        return false;
                }
                return true;
            };
            // A close call: the candidates about as good as the best are
            // decoded on, cluster after cluster, as far as they go; the one
            // that alone ends the image with its end marker after all its
            // blocks wins, else none does.
            Candidate best;
            std::vector<Candidate> close;
            auto closeCall = [&] {
                best = accepted.empty() ? Candidate{} : accepted.front();
                close.clear();
                for (const Candidate& c : accepted)
                    if (c.score <= best.score * 1.25 + 1.0)
                        close.push_back(c);
                for (const int64_t k : structural)
                    close.push_back({k, 0.0});
                std::vector<int64_t> offsets;
                for (const Candidate& c : close)
                    offsets.push_back(c.offset);
                return offsets;
            };
            // Of the close candidates, how many end the image decoded on as
            // far as they go; `found` the last of them.
            auto closeEnds = [&](Candidate& found) {
                int ending = 0;
                for (const Candidate& c : close) {
                    ScanDecoder& t = trial;
                    t.RetryFrom(base);
                    for (int64_t at = c.offset; t.Break() == ScanBreak::none && !t.Ended() && at < inputLength &&
                                                at - c.offset < int64_t(bounds.forwardBytes) && !spent.Over();
                         at += cl) {
                        if (at != c.offset && (claimed.Overlaps(at, uint64_t(cl)) || Overlaps(taken, at, uint64_t(cl))))
                            break;
                        FeedCluster(t, reader, at, cl, spent);
                    }
                    if (t.Ended() && t.Break() == ScanBreak::none) {
                        ++ending;
                        found = c;
                    }
                }
                return ending;
            };
            // Where the structure alone judges, a candidate may also end the
            // image through more pieces: the way found is followed to its end.
            std::vector<FragmentPiece> way;
            // Where the structure alone judges, first only the candidates
            // that could end the image where they lie: when one of them does
            // (and one at least is to be followed), the rest, which cannot,
            // would change nothing.
            int settled = 0;
            bool decided = false;
            if (!scored) {
                std::unique_ptr<EndsAhead>& filter = aheads[base.ScansSeen()];
                if (!filter)
                    filter = std::make_unique<EndsAhead>(later, base, leastTaken);
                ahead = filter.get();
                leastBits = base.LeastBitsToScanEnd();
                const bool within = sweep();
                ahead = nullptr;
                if (!within)
                    return overBound();
                const std::vector<int64_t> offsets = closeCall();
                if (!structural.empty()) {
                    settled = later.EndWhereTheyLie(base, offsets, taken, way, nullptr, &reached);
                    decided = settled != 0;
                } else if (!accepted.empty()) {
                    // Only candidates that end the image within their trial:
                    // were any of the rest followed too, the one that ends it
                    // where it lies would be joined; were none, the close call
                    // below decides. Settled here when both join the same.
                    std::vector<FragmentPiece> ends;
                    Candidate last;
                    decided = later.EndWhereTheyLie(base, offsets, taken, ends, nullptr, &reached) == 1 &&
                              (close.size() == 1 || (closeEnds(last) == 1 && last.offset == ends.front().offset));
                }
                if (spent.Over())
                    return overBound();
                if (!decided) {
                    settled = 0;
                    accepted.clear();
                    structural.clear();
                    shortOnes.clear();
                }
            }
            if (!decided && !sweep())
                return overBound();
            if (accepted.empty() && structural.empty() && shortOnes.empty())
                continue;
            const std::vector<int64_t> offsets = closeCall();
            const bool mustEnd = !structural.empty() || (accepted.empty() && !shortOnes.empty());
            if (mustEnd) {
                int ending = settled != 0 ? settled : later.Follow(base, offsets, taken, way, &reached);
                if (ending == 0)
                    ending = later.Follow(base, shortOnes, taken, way, &reached);
                if (spent.Over())
                    return overBound();
                if (later.Exhausted())
                    return finish(FragmentResult::Kind::notFound,
                                  std::to_string(later.Searches()) +
                                      " searches after breaks in its later scans did not settle how it goes on");
                if (ending > 1) {
                    ambiguous = true;
                    break;  // as in the later pieces: no other cut is tried
                }
                if (ending == 0)
                    continue;
                best = {way.front().offset, 0.0};
                lastLength = way.back().length;
            } else if (close.size() > 1) {
                const int ending = closeEnds(best);
                if (spent.Over())
                    return overBound();
                if (ending != 1) {
                    // Unless a later cut settles it.
                    ambiguous = true;
                    continue;
                }
            }
            pieces.push_back({pieceStart, uint64_t(cut - pieceStart)});
            pieceImage += cut - pieceStart;
            pieceStart = best.offset;
            // The pieces found after it. A way joined on structure was
            // decoded to the image's end through them; any other join is
            // decoded again from the header through every piece, and must
            // end or break once more.
            for (size_t i = 0; i + 1 < way.size(); ++i) {
                pieces.push_back(way[i]);
                pieceImage += int64_t(way[i].length);
            }
            if (way.size() > 1)
                pieceStart = way.back().offset;
            joined = true;
            break;
        }
        if (joined && lastLength > 0) {
            pieces.push_back({pieceStart, lastLength});
            result.pieces = pieces;
            return finish(FragmentResult::Kind::rejoined, "");
        }
        if (!joined && ambiguous)
            return finish(FragmentResult::Kind::notFound, "two clusters continue it about as well");
        if (!joined && beforeData && !inData)
            return finish(FragmentResult::Kind::notFound, "it breaks before its image data");
        if (!joined && inData && onlyStructure)
            return finish(FragmentResult::Kind::notFound,
                          "no cluster within reach continues its later scans to the end of the image");
        if (!joined)
            return finish(FragmentResult::Kind::notFound, "no cluster within reach continues it");
    }
}

}  // namespace salvora
