#pragma once
// What the search for an image's pieces reads and decodes with: the input
// in blocks kept for the whole search, what it has spent, and the decoder
// fed from the input.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "FragmentSearch.h"
#include "InputSource.h"
#include "ScanDecoder.h"

namespace salvora::fragments {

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
inline void FeedRange(ScanDecoder& d, Reader& reader, int64_t from, int64_t to, Spent& spent) {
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
inline void FeedCluster(ScanDecoder& d, Reader& reader, int64_t at, int64_t cl, Spent& spent) {
    if (d.BytesUnread() > uint64_t(cl) && at + cl <= reader.Length() && !spent.Over()) {
        d.Pass(uint64_t(cl));
        spent.decoded += uint64_t(cl);
        return;
    }
    FeedRange(d, reader, at, at + cl, spent);
}

// Feeds the clusters from `at` on, one after another, to a trial of a
// candidate whose first cluster it was just fed: until it breaks or ends,
// `stopBefore(cluster)` says stop, the input ends, or `clusters` were fed
// in all (the first among them). Returns how many were fed.
template <typename StopBefore>
int FeedTrial(ScanDecoder& t, Reader& reader, int64_t at, int64_t cl, int clusters, Spent& spent,
              StopBefore stopBefore) {
    int n = 1;
    for (; n < clusters && t.Break() == ScanBreak::none && !t.Ended(); ++n) {
        if (stopBefore(at))
            break;
        const int64_t fedBefore = t.FedOffset();
        FeedCluster(t, reader, at, cl, spent);
        if (t.FedOffset() == fedBefore)
            break;  // the input ended
        at += cl;
    }
    return n;
}

// The start of the cluster holding `at`, clusters being `cl` bytes from
// `phase` on (the image's header lies on one).
inline int64_t ClusterStart(int64_t at, int64_t phase, int64_t cl) {
    const int64_t from = at - phase;
    return phase + (from >= 0 ? from / cl : -((cl - 1 - from) / cl)) * cl;
}

inline void FeedPieces(ScanDecoder& d, Reader& reader, const std::vector<FragmentPiece>& pieces, Spent& spent) {
    for (const FragmentPiece& p : pieces)
        FeedRange(d, reader, p.offset, p.offset + int64_t(p.length), spent);
}

inline bool Overlaps(const std::vector<FragmentPiece>& pieces, int64_t offset, uint64_t length) {
    for (const FragmentPiece& p : pieces)
        if (offset < p.offset + int64_t(p.length) && p.offset < offset + int64_t(length))
            return true;
    return false;
}

}  // namespace salvora::fragments
