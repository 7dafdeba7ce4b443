#include "FragmentSearch.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>

#include "ScanDecoder.h"

namespace salvora {

namespace {

// A sound stretch after a join: at least this many luminance blocks compared
// with the blocks above them (or the image's end in its place), read from
// at least one whole cluster, and no more than this many clusters read.
constexpr uint64_t kSeamBlocks = 64;
constexpr int kTrialClusters = 16;
// Cluster boundaries tried as the place of the break, per break.
constexpr size_t kMaxCuts = 7;
// Candidates about as good as the best that are decoded on to settle a close call.
constexpr size_t kCloseCalls = 8;
constexpr uint32_t kContentStep = 512;
// A progressive image's first scan holds a few bits a block: its content is
// judged in shorter stretches.
constexpr uint32_t kProgressiveStep = 128;
// The largest progressive image searched (2^21 blocks, about 90 megapixels
// at 4:2:0): the search holds up to ten copies of its decoder, each with a
// mask of 8 bytes per block.
constexpr uint64_t kMaxSearchedBlocks = uint64_t(1) << 21;

// Positioned reads of the input, clipped to its length, served from blocks
// of 1 MiB kept in memory (at most 48 of them, the oldest given up first):
// the search reads cluster after cluster, forwards and backwards from each
// place its break may lie, over the same stretch of the input each time,
// and one read of a block serves every one of them.
class Reader {
public:
    Reader(InputSource& input, int64_t length) : input_(input), length_(length) {}
    ~Reader() {
        // The buffers serve the next search on this thread: fresh memory
        // for every image would cost more than reading into it.
        for (auto& b : blocks_)
            Spare().push_back(std::move(b.second.bytes));
    }

    int64_t Length() const { return length_; }

    // The bytes [offset, offset + n) as far as the input holds them (n at
    // most a block's size). They stay where `data` points until the next
    // read.
    size_t Read(int64_t offset, size_t n, const uint8_t*& data) {
        if (offset >= length_ || offset < 0)
            return 0;
        n = size_t(std::min<int64_t>({int64_t(n), length_ - offset, kBlock}));
        const Block& first = Load(offset / kBlock);
        const size_t at = size_t(offset % kBlock);
        const size_t have = first.held > at ? first.held - at : 0;
        if (have >= n || first.held < size_t(kBlock)) {
            // Within one block, or the input stops inside it.
            data = first.bytes.data() + at;
            return std::min(n, have);
        }
        // Across two blocks: the bytes are put together.
        joined_.assign(first.bytes.begin() + long(at), first.bytes.begin() + long(first.held));
        const Block& second = Load(offset / kBlock + 1);
        joined_.insert(joined_.end(), second.bytes.begin(),
                       second.bytes.begin() + long(std::min(n - have, second.held)));
        data = joined_.data();
        return joined_.size();
    }

private:
    static constexpr int64_t kBlock = 1 << 20;
    static constexpr size_t kMaxBlocks = 48;
    struct Block {
        std::vector<uint8_t> bytes;
        size_t held = 0;  // the bytes the input gave
    };

    const Block& Load(int64_t index) {
        auto it = blocks_.find(index);
        if (it != blocks_.end())
            return it->second;
        Block block;
        if (blocks_.size() >= kMaxBlocks) {
            auto oldest = blocks_.find(order_.front());
            block.bytes.swap(oldest->second.bytes);  // its buffer is used again
            blocks_.erase(oldest);
            order_.pop_front();
        } else if (!Spare().empty()) {
            block.bytes.swap(Spare().back());
            Spare().pop_back();
        }
        block.bytes.resize(size_t(kBlock));
        const int64_t start = index * kBlock;
        const int64_t got = input_.ReadAt(start, block.bytes.data(), size_t(std::min(kBlock, length_ - start)));
        block.held = got > 0 ? size_t(got) : 0;
        order_.push_back(index);
        return blocks_.emplace(index, std::move(block)).first->second;
    }

    static std::vector<std::vector<uint8_t>>& Spare() {
        thread_local std::vector<std::vector<uint8_t>> spare;
        return spare;
    }

    InputSource& input_;
    int64_t length_;
    std::map<int64_t, Block> blocks_;
    std::deque<int64_t> order_;
    std::vector<uint8_t> joined_;
};

// What the search has spent on one image.
struct Spent {
    const FragmentBounds& bounds;
    uint64_t decoded = 0;
    uint64_t tried = 0;
    bool Over() const { return decoded > bounds.maxDecodedBytes || tried > bounds.maxCandidates; }
};

// Feeds the input's [from, to) until the decoder breaks or ends.
void FeedRange(ScanDecoder& d, Reader& reader, int64_t from, int64_t to, Spent& spent) {
    constexpr size_t kStep = 64 * 1024;
    while (from < to && d.Break() == ScanBreak::none && !d.Ended() && !spent.Over()) {
        const uint8_t* data = nullptr;
        const size_t got = reader.Read(from, size_t(std::min<int64_t>(kStep, to - from)), data);
        if (got == 0)
            return;
        d.Feed(data, got);
        spent.decoded += got;
        from += int64_t(got);
    }
}

// Feeds the cluster at `at` (cl bytes, or as far as the input holds them).
// A cluster wholly inside a segment the decoder passes over unread is not
// read at all.
void FeedCluster(ScanDecoder& d, Reader& reader, int64_t at, int64_t cl, Spent& spent) {
    if (d.BytesUnread() > uint64_t(cl) && at + cl <= reader.Length() && !spent.Over()) {
        d.Pass(uint64_t(cl));
        spent.decoded += uint64_t(cl);
        return;
    }
    FeedRange(d, reader, at, at + cl, spent);
}

void FeedPieces(ScanDecoder& d, Reader& reader, const std::vector<FragmentPiece>& pieces, Spent& spent) {
    for (const FragmentPiece& p : pieces)
        FeedRange(d, reader, p.offset, p.offset + int64_t(p.length), spent);
}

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

bool Overlaps(const std::vector<FragmentPiece>& pieces, int64_t offset, uint64_t length) {
    for (const FragmentPiece& p : pieces)
        if (offset < p.offset + int64_t(p.length) && p.offset < offset + int64_t(length))
            return true;
    return false;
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
    auto Boundary = [&](int64_t at) {
        const int64_t from = at - phase;
        return phase + (from >= 0 ? from / cl : -((cl - 1 - from) / cl)) * cl;
    };
    Reader reader(input, inputLength);
    // Clusters that are never candidates whatever the break (nothing to
    // read, another image's header, only zeros), read once per search.
    std::unordered_map<int64_t, bool> ruledOut;
    Spent spent{bounds};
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
        ScanDecoder d(step, headerOffset);
        FeedPieces(d, reader, pieces, spent);
        FeedRange(d, reader, pieceStart, inputLength, spent);
        if (spent.Over())
            return overBound();
        if (d.Break() == ScanBreak::unsupported)
            return finish(FragmentResult::Kind::notJudged, "its coding is not followed by the search for pieces");
        if (d.Break() == ScanBreak::none && !d.Ended())
            d.Finish();  // the input ended inside it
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
        if (d.Progressive() && step != kProgressiveStep) {
            step = kProgressiveStep;
            continue;  // decoded again with its checkpoints closer
        }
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

        // The decoder as it stands at each cut: the image is fed once from
        // its header, and a copy taken as each cut is passed. No trial needs
        // checkpoints, so none are kept.
        std::vector<int64_t> ascending = cuts;
        std::sort(ascending.begin(), ascending.end());
        std::vector<ScanDecoder> bases;
        bases.reserve(ascending.size());
        {
            ScanDecoder feeder(0, headerOffset);
            FeedPieces(feeder, reader, pieces, spent);
            int64_t fed = pieceStart;
            for (const int64_t cut : ascending) {
                FeedRange(feeder, reader, fed, cut, spent);
                fed = cut;
                bases.push_back(feeder);
            }
            if (spent.Over())
                return overBound();
        }

        bool joined = false;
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
            // One decoder for every trial: assigning the base to it again
            // reuses its buffers, where a fresh copy would allocate them.
            ScanDecoder trial = base;
            auto tryCluster = [&](int64_t k) {
                if (k < 0 || k >= inputLength || claimed.Overlaps(k, uint64_t(cl)) || Overlaps(taken, k, uint64_t(cl)))
                    return;
                const uint8_t* head = nullptr;
                size_t got = 0;
                auto known = ruledOut.find(k);
                if (known == ruledOut.end()) {
                    got = reader.Read(k, size_t(cl), head);
                    // Nothing to read, another image's header, only zeros.
                    const bool out = got == 0 || (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) ||
                                     std::all_of(head, head + got, [](uint8_t b) { return b == 0; });
                    known = ruledOut.emplace(k, out).first;
                }
                if (known->second)
                    return;
                ++spent.tried;
                if (head == nullptr)
                    got = reader.Read(k, size_t(cl), head);
                if (base.SureToBreak(head, got))
                    return;  // a marker stands where the image's blocks must go on
                ScanDecoder& t = trial;
                t.RetryFrom(base);
                const ScanTotals seam0 = t.Totals();
                t.Feed(head, got);  // the cluster read above
                spent.decoded += got;
                int64_t at = k + cl;
                for (int n = 1; n < kTrialClusters && t.Break() == ScanBreak::none && !t.Ended(); ++n) {
                    if (scored && t.Totals().Since(seam0).jumps >= kSeamBlocks)
                        break;
                    if (claimed.Overlaps(at, uint64_t(cl)) || Overlaps(taken, at, uint64_t(cl)))
                        break;
                    const int64_t fedBefore = t.FedOffset();
                    FeedCluster(t, reader, at, cl, spent);
                    if (t.FedOffset() == fedBefore)
                        break;  // the input ended
                    at += cl;
                }
                if (t.Break() != ScanBreak::none)
                    return;
                const ScanTotals seam = t.Totals().Since(seam0);
                // A progressive image whose scored scan ended before enough
                // blocks were compared is judged by its structure as well.
                const bool mustEnd = base.Progressive() && !t.Ended() && (!scored || seam.jumps < kSeamBlocks);
                if (!t.Ended() && !mustEnd && seam.jumps < kSeamBlocks && before.jumps > 0)
                    return;  // too little to judge the join by
                if (seam.jumps > 0 && seam.MeanJump() > jumpLimit)
                    return;
                if (fullIsOdd && seam.lumaBlocks >= 4 && seam.FullShare() > 0.5)
                    return;
                if (mustEnd) {
                    structural.push_back(k);
                    return;
                }
                const Candidate found{k, seam.jumps > 0 ? seam.MeanJump() : 0.0};
                accepted.insert(std::upper_bound(accepted.begin(), accepted.end(), found,
                                                 [](const Candidate& a, const Candidate& b) { return a.score < b.score; }),
                                found);
                if (accepted.size() > kCloseCalls)
                    accepted.pop_back();
            };
            // First the bytes after the cut: when they continue the image,
            // the break is later and no other cluster is tried here.
            tryCluster(cut);
            if (!accepted.empty() || !structural.empty())
                continue;
            for (uint64_t j = 1; j <= bounds.forwardClusters && uint64_t(j * cl) <= bounds.forwardBytes; ++j) {
                tryCluster(cut + int64_t(j) * cl);
                if (spent.Over())
                    return overBound();
            }
            // Backwards: between the header and the break (the image's own
            // pieces are passed over), then before the header, as far as
            // forwards.
            const int64_t lowest =
                std::max<int64_t>(0, headerOffset - int64_t(std::min<uint64_t>(
                                                                     bounds.forwardBytes, bounds.forwardClusters * uint64_t(cl))));
            for (int64_t k = cut - cl; k >= lowest; k -= cl) {
                tryCluster(k);
                if (spent.Over())
                    return overBound();
            }
            if (accepted.empty() && structural.empty())
                continue;
            // A close call: the candidates about as good as the best are
            // decoded on, cluster after cluster, as far as they go; the one
            // that alone ends the image with its end marker after all its
            // blocks wins, else none does.
            Candidate best = accepted.empty() ? Candidate{} : accepted.front();
            std::vector<Candidate> close;
            for (const Candidate& c : accepted)
                if (c.score <= best.score * 1.25 + 1.0)
                    close.push_back(c);
            const bool mustEnd = !structural.empty();
            for (const int64_t k : structural)
                close.push_back({k, 0.0});
            if (close.size() > 1 || mustEnd) {
                int ending = 0;
                for (const Candidate& c : close) {
                    if (mustEnd && ending > 1)
                        break;  // two end it: none is taken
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
                        best = c;
                    }
                }
                if (spent.Over())
                    return overBound();
                if (ending != 1) {
                    // Unless a later cut settles it.
                    ambiguous = ambiguous || (mustEnd ? ending > 1 : close.size() > 1);
                    continue;
                }
            }
            pieces.push_back({pieceStart, uint64_t(cut - pieceStart)});
            pieceImage += cut - pieceStart;
            pieceStart = best.offset;
            joined = true;
            break;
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
