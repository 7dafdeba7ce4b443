#pragma once
// Which candidates could end a progressive image where they lie, told from
// the structure ahead of them alone. After a break in a later scan nearly
// any photo's bytes decode for a long way, so deciding that one candidate
// ends the image and no other does once meant decoding every candidate on to
// where it breaks. But the scan being decoded can only end at the next
// marker after the candidate, and what follows that marker in place (the
// scan headers up to an end marker, and the scans after it) must then finish
// every band of every component down to its last bit: the scan is skimmed to
// that marker and the rest read as the decoder reads it (ScanDecoder::Skim),
// once for all the candidates before the same marker.
// Nor can the scan end at that marker when the bytes before it are too few
// for the bits the rest of the scan takes at the least (a refinement's
// correction bits are known from the blocks' masks): most of a foreign scan's
// clusters lie too close to its end for the blocks left.
// A candidate this refuses cannot end the image where it lies, however its
// bytes decode; one it lets through may or may not.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "FragmentReading.h"

namespace salvora::fragments {

class LaterScans;

class EndsAhead {
public:
    // base: the decoder in the scan where the image broke, fed up to the
    // place the candidates would continue it from.
    EndsAhead(LaterScans& later, const ScanDecoder& base, const std::vector<FragmentPiece>& taken);

    // False when the image surely cannot end with its end marker after every
    // scan's blocks, all refined, decoding on from cluster k where it lies.
    // leastBits: the fewest bits the scan still takes after the decoder the
    // candidate is tried from (ScanDecoder::LeastBitsToScanEnd): the bytes
    // from k to the scan's end must hold them.
    bool MayEnd(int64_t k, uint64_t leastBits);

private:
    enum : int64_t { kNoEnd = -1, kUnknown = -2 };
    // A candidate's decoding goes on into cluster `at` (one after its
    // first): not another image's or one of this image's pieces, and not
    // zeros or text, which no photo's entropy-coded data is made of.
    bool Continues(int64_t at);
    // Where the scan must end for a candidate at cluster k: the first marker
    // from k on, through free clusters within reach; kNoEnd when there is
    // none, kUnknown when it cannot be told.
    int64_t ScanEndFrom(int64_t k);
    // Whether the structure from the scan's end at `marker` on ends the image.
    bool EndsFrom(int64_t marker);
    // The bytes from `marker` on are no segments the decoder takes after a
    // scan (another image's header, a restart, a frame, noise read as a
    // marker and a length): read straight from the input, without a decoder.
    bool NoSegments(int64_t marker);

    LaterScans& later_;
    const ScanDecoder& base_;
    const std::vector<FragmentPiece>& taken_;
    ScanDecoder skimmer_;
    bool skimmerFresh_ = true;  // skimmer_ is still equal to base_
    std::unordered_map<int64_t, int64_t> endFrom_;  // cluster -> ScanEndFrom
    std::unordered_map<int64_t, bool> ends_;        // marker -> EndsFrom
};

}  // namespace salvora::fragments
