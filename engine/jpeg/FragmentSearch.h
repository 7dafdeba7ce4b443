#pragma once
// Finding the pieces of a JPEG stored in more than one place. File systems
// put a file wherever free clusters are, so a photo may lie in two or more
// runs of clusters with other data between them. From the image's header
// on, the entropy-data decoder (ScanDecoder) tells where the bytes stop
// being this image; the break is put back to the cluster boundary where the
// content changed, and every cluster within reach (forwards from the break,
// backwards from the header) is tried as the next piece: decoding goes on
// from the break with that cluster's bytes. A cluster is taken only when the
// decoding goes on without error for a sound stretch and the blocks after
// the join continue the picture above them; of several, the best, and none
// when two are about as good. The image must end with its end marker after
// exactly the blocks its frame promises. In a progressive image only the
// first scan of the luminance DC values is scored; after a break in a later
// scan a cluster is taken only when decoding on from it, cluster after
// cluster, ends the image (every scan to exactly its blocks, then the end
// marker), and none when two clusters do.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "InputSource.h"

namespace salvora {

/// How far the search for one image's pieces may go.
struct FragmentBounds {
    uint32_t cluster = 4096;               ///< pieces start and end on multiples of this, in the input
    uint64_t forwardClusters = 4096;       ///< candidates after the break, at most this many clusters on
    uint64_t forwardBytes = 64u << 20;     ///< and at most this many bytes on
    uint32_t maxPieces = 16;
    uint64_t maxCandidates = 65536;        ///< clusters tried, for one image
    uint64_t maxDecodedBytes = 1u << 30;   ///< bytes decoded, for one image, its trials included
};

/// One piece of an image: where it lies in the input and how long it is.
struct FragmentPiece {
    int64_t offset = 0;
    uint64_t length = 0;
};

/// Stretches of the input that belong to other images: never candidates.
class ClaimedRanges {
public:
    void Claim(int64_t offset, uint64_t length);
    bool Overlaps(int64_t offset, uint64_t length) const;
    /// Where the first stretch at or after offset begins (offset itself when
    /// one holds it; the largest offset when there is none).
    int64_t NextFrom(int64_t offset) const;
    bool Empty() const { return ranges_.empty(); }

private:
    std::map<int64_t, int64_t> ranges_;  // start -> end, disjoint and not touching
};

/// The record's note on an image that decodes to its end where it lies: a
/// later search for pieces leaves its clusters alone (a resumed run too).
constexpr const char* kWholeWhereItLies = "decodes to its end where it lies";

struct FragmentResult {
    enum class Kind {
        intact,     ///< the image decodes to its end where it lies
        rejoined,   ///< its pieces were found: `pieces`, in the order of the image
        notFound,   ///< it breaks and its next piece was not found: `why`
        notJudged,  ///< a coding the decoder does not follow: left as it is
    };
    Kind kind = Kind::notJudged;
    std::vector<FragmentPiece> pieces;
    std::string why;
    uint64_t candidatesTried = 0;
    uint64_t bytesDecoded = 0;
};

/// Searches the pieces of the image whose header is at headerOffset.
FragmentResult FindFragments(InputSource& input, int64_t inputLength, int64_t headerOffset,
                             const FragmentBounds& bounds, const ClaimedRanges& claimed);

/// How many of the first header offsets a run reads its cluster size from.
constexpr size_t kClusterHeaders = 4096;

/// The cluster size most of these header offsets are multiples of (512 to
/// 1 MiB, a power of two): the largest that holds for at least four in
/// five of them; 512 when there are too few to tell.
uint32_t ClusterOfHeaders(const std::vector<int64_t>& headerOffsets);

}  // namespace salvora
