// libFuzzer target over the search for an image's pieces. The first byte
// picks the cluster size (512, 1024 or 2048); the rest is the input, searched
// from its first FF D8 FF with small bounds. Besides the sanitizers' findings
// it checks what must hold for any bytes:
//   - the work stays within its bounds (clusters tried, bytes decoded, with
//     the slack of one trial and one read step);
//   - a rejoined image has 2 to maxPieces pieces, the first at the header,
//     each inside the input and none overlapping another, and its pieces
//     read in order decode to the end marker after every block of every
//     scan, and exactly to the end of the last piece;
//   - an intact image decodes to its end where it lies;
//   - every other verdict says why.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FragmentSearch.h"
#include "ScanDecoder.h"

using namespace salvora;

namespace {

class BytesSource : public InputSource {
public:
    BytesSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int64_t ReadAt(int64_t offset, void* buffer, size_t n) override {
        if (offset < 0 || uint64_t(offset) >= size_)
            return 0;
        n = std::min(n, size_ - size_t(offset));
        std::memcpy(buffer, data_ + offset, n);
        return int64_t(n);
    }

private:
    const uint8_t* data_;
    size_t size_;
};

const FragmentResult* shown = nullptr;  // the verdict being checked, printed on failure

[[noreturn]] void Fail(const char* what) {
    fprintf(stderr, "%s\n", what);
    if (shown != nullptr) {
        fprintf(stderr, "kind %d, why \"%s\", %llu tried, %llu decoded, pieces:", int(shown->kind),
                shown->why.c_str(), (unsigned long long)shown->candidatesTried,
                (unsigned long long)shown->bytesDecoded);
        for (const FragmentPiece& p : shown->pieces)
            fprintf(stderr, " %lld+%llu", (long long)p.offset, (unsigned long long)p.length);
        fprintf(stderr, "\n");
    }
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const uint32_t cluster = 512u << (data[0] % 3);
    ++data;
    --size;
    int64_t header = -1;
    for (size_t i = 0; i + 2 < size && header < 0; ++i)
        if (data[i] == 0xFF && data[i + 1] == 0xD8 && data[i + 2] == 0xFF)
            header = int64_t(i);
    if (header < 0)
        return 0;
    FragmentBounds bounds;
    bounds.cluster = cluster;
    bounds.forwardClusters = 64;
    bounds.forwardBytes = 64u * cluster;
    bounds.maxPieces = 6;
    bounds.maxCandidates = 2048;
    bounds.maxDecodedBytes = 8u << 20;
    BytesSource source(data, size);
    const FragmentResult r = FindFragments(source, int64_t(size), header, bounds, ClaimedRanges());
    shown = &r;

    if (r.candidatesTried > bounds.maxCandidates + 1)
        Fail("more clusters tried than the bound");
    if (r.bytesDecoded > bounds.maxDecodedBytes + 16u * cluster + (64u << 10))
        Fail("more bytes decoded than the bound");
    if (r.kind == FragmentResult::Kind::rejoined) {
        if (r.pieces.size() < 2 || r.pieces.size() > bounds.maxPieces)
            Fail("a rejoined image of too few or too many pieces");
        if (r.pieces[0].offset != header)
            Fail("the first piece is not at the header");
        ScanDecoder d;
        uint64_t total = 0;
        for (size_t i = 0; i < r.pieces.size(); ++i) {
            const FragmentPiece& p = r.pieces[i];
            if (p.offset < 0 || p.length == 0 || uint64_t(p.offset) + p.length > size)
                Fail("a piece outside the input");
            for (size_t j = 0; j < i; ++j) {
                const FragmentPiece& q = r.pieces[j];
                if (p.offset < q.offset + int64_t(q.length) && q.offset < p.offset + int64_t(p.length))
                    Fail("two pieces overlap");
            }
            d.Feed(data + p.offset, size_t(p.length));
            total += p.length;
        }
        if (!d.Ended() || d.Break() != ScanBreak::none || uint64_t(d.EndOffset()) != total)
            Fail("the pieces read in order do not decode to the end of the last one");
    } else {
        if (!r.pieces.empty())
            Fail("pieces given for an image not rejoined");
        if (r.kind == FragmentResult::Kind::intact) {
            ScanDecoder d;
            d.Feed(data + header, size - size_t(header));
            if (!d.Ended())
                Fail("an intact image that does not decode to its end where it lies");
        } else if (r.why.empty()) {
            Fail("no reason given");
        }
    }
    return 0;
}
