#pragma once
// Following a progressive image through its later scans, where only the
// structure judges a join (no pixels are at hand after the first scan of
// the luminance DC values).

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "FragmentReading.h"

namespace salvora::fragments {

// A candidate is decoded for at most this many clusters to be taken.
constexpr int kTrialClusters = 16;
// In a later scan of a progressive image, a candidate that breaks within its
// trial may still be a short piece when it decoded at least this many bytes
// (and a cluster) first; at most this many of them are followed per break,
// and only when no candidate that decoded its whole trial ends the image.
constexpr int64_t kShortPieceBytes = 8192;
constexpr size_t kShortFollowed = 4;
// Candidates followed through their next breaks, per break: those whose
// decoding went furthest, and at least half as far as the furthest.
constexpr size_t kFollowed = 4;
// Cluster boundaries tried as the end of a piece in a later scan: the one
// before its break and those before it (foreign data may decode a while).
constexpr int kLaterCuts = 3;
// Searches for a next piece after a break in a later scan, per image (fewer
// for large frames): there the structure is all that judges, and in a band's
// last refinement nearly any bytes decode, so the ways to follow multiply
// with every break.
constexpr int kLaterSearches = 8;

// How far in the image candidates decoded on from one base went, by
// candidate: where each stopped, or where it ended the image.
struct Went {
    int64_t at = 0;
    bool ends = false;
};
using Reached = std::unordered_map<int64_t, Went>;

// What a cluster can be, read once per search.
enum ClusterKind : uint8_t {
    kMayContinue = 0,
    kNeverContinues = 1,  // nothing to read, another image's header, only zeros
    kText = 2,            // printable text only: never the entropy-coded data of a photo
};

ClusterKind KindOfCluster(const uint8_t* head, size_t got);

// Following a progressive image through its later scans, where only the
// structure judges a join: a candidate piece is decoded on as far as it
// goes; where it breaks, the next piece is searched for as after the first
// break (the same reach, forwards and backwards), and so on until the image
// ends with its end marker after every scan's blocks, or no cluster goes on.
class LaterScans {
public:
    LaterScans(Reader& reader, Spent& spent, const ClaimedRanges& claimed, int64_t headerOffset)
        : reader_(reader), spent_(spent), claimed_(claimed), headerOffset_(headerOffset),
          cl_(spent.bounds.cluster), phase_(headerOffset % cl_) {}

    // What cluster k can be, read once per search.
    ClusterKind Kind(int64_t k);

    // Not another image's, not one of this image's pieces, and inside the input.
    bool Free(int64_t k, const std::vector<FragmentPiece>& taken) const {
        return k >= 0 && k < reader_.Length() && !claimed_.Overlaps(k, uint64_t(cl_)) &&
               !Overlaps(taken, k, uint64_t(cl_));
    }

    // How many ways (0, 1, or 2 for two or more) the image goes on from
    // `base` to its end, its next piece beginning at cluster k; `way` gets
    // the pieces of the first way found, from k on. `taken` holds the
    // pieces before k.
    int Ways(const ScanDecoder& base, int64_t k, std::vector<FragmentPiece>& taken, std::vector<FragmentPiece>& way);

    // The ways on from `base` through each of the candidates: their sum (2
    // for two or more), `way` the first one's pieces.
    int Follow(const ScanDecoder& base, const std::vector<int64_t>& candidates, std::vector<FragmentPiece>& taken,
               std::vector<FragmentPiece>& way, Reached* known = nullptr);

    /// Each search for a next piece holds two more copies of the decoder,
    /// whose masks take 8 bytes a block in a progressive image: large
    /// frames get fewer searches (copies of at most 128 MiB in all).
    void LimitSearches(uint64_t maskedBlocks) {
        const uint64_t perSearch = 16 * std::max<uint64_t>(maskedBlocks, 1);
        searchesLeft_ = int(std::clamp<uint64_t>((uint64_t(128) << 20) / perSearch, 1, kLaterSearches));
        searches_ = searchesLeft_;
    }

    // What the search reads, spends, and its cluster size.
    Reader& Input() { return reader_; }
    Spent& Spending() { return spent_; }
    int64_t ClusterSize() const { return cl_; }
    // The start of the cluster holding `at`.
    int64_t Boundary(int64_t at) const { return ClusterStart(at, phase_, cl_); }

    // Where the first marker that ends entropy-coded data lies in cluster k
    // (a run of 0xFF beginning there, before anything but a stuffed zero or
    // a restart marker): its input offset, -1 for none, -2 when the bytes
    // after the run cannot be read. Read once per search.
    int64_t MarkerIn(int64_t k);

    /// How many searches this image may have.
    int Searches() const { return searches_; }

    /// A search for a next piece was refused for want of searches left:
    /// then no way found is known to be the only one.
    bool Exhausted() const { return exhausted_; }

    // Those of the candidates that end the image where they lie, decoded
    // on from `base` (0, 1, or 2 for two or more); `way` gets the first
    // one's piece, and `reach` (when given) how far in the image each of
    // the others went, with the candidate. `known` (when given) holds how
    // far candidates decoded from the same base, with the same pieces
    // taken, went: they are not decoded again, and those that did not end
    // the image decoded here are added.
    int EndWhereTheyLie(const ScanDecoder& base, const std::vector<int64_t>& candidates,
                        const std::vector<FragmentPiece>& taken, std::vector<FragmentPiece>& way,
                        std::vector<std::pair<int64_t, int64_t>>* reach, Reached* known = nullptr);

    // Calls f with every cluster within reach of a break put back to
    // `cut`: forwards from the cluster after it, then backwards from the
    // cluster before it, as far before the image's header as forwards.
    template <typename F>
    void InReach(int64_t cut, F f) const {
        const FragmentBounds& bounds = spent_.bounds;
        for (uint64_t j = 1; j <= bounds.forwardClusters && j * uint64_t(cl_) <= bounds.forwardBytes && !spent_.Over();
             ++j)
            f(cut + int64_t(j) * cl_);
        const int64_t lowest = std::max<int64_t>(
            0, headerOffset_ - int64_t(std::min<uint64_t>(bounds.forwardBytes, bounds.forwardClusters * uint64_t(cl_))));
        for (int64_t c = cut - cl_; c >= lowest && !spent_.Over(); c -= cl_)
            f(c);
    }

    enum Trial { kFails, kShort, kWhole };

    // A candidate at cluster k whose trial decoded its kTrialClusters
    // clusters without a break, all of them ones DecodeOn feeds: t, the
    // trial, is decoded on from there at once. When it does not end the
    // image, how far it went is kept in `known` (and where it ended the
    // image when it did), so EndWhereTheyLie does not decode it again from
    // the base: most such candidates are another photo's data that breaks
    // further on.
    void DecodeOnAfterTrial(ScanDecoder& t, int64_t k, const std::vector<FragmentPiece>& taken, Reached& known);

    // A trial of cluster k after `base`: decoded for up to kTrialClusters, it
    // may be the next piece when it ends the image or decodes them all
    // (kWhole), or when it breaks only after kShortPieceBytes (kShort: a
    // piece that short, followed by the next break).
    Trial Passes(ScanDecoder& trial, const ScanDecoder& base, int64_t k, const std::vector<FragmentPiece>& taken);

private:
    // The image ends with its end marker after every scan's blocks, all its
    // refinements there: a progressive image may end after any scan, so
    // pieces that pass over a whole scan could end it too.
    static bool Ends(const ScanDecoder& t) { return t.Ended() && t.Break() == ScanBreak::none && t.FullyRefined(); }

    // Feeds t the clusters from k on, as far as it goes: to a break, the
    // image's end, another image's or piece's cluster, a cluster no photo's
    // data can be (zeros, text: in a later scan they decode for a long way),
    // or the reach.
    void DecodeOn(ScanDecoder& t, int64_t k, const std::vector<FragmentPiece>& taken) { DecodeOnFrom(t, k, k, taken); }
    // The same from cluster `at` on, the clusters from k up to it fed already.
    void DecodeOnFrom(ScanDecoder& t, int64_t k, int64_t at, const std::vector<FragmentPiece>& taken);

    // The ways on from a break put back to `cut`: every free cluster in
    // reach but the one right after the cut (that is the piece going on).
    // The first round tries only the candidates that could end the image
    // where they lie, and only whether they do; the second tries every
    // candidate, and follows them through their next breaks.
    enum class Round { first, second };
    // What one cut's rounds found of its candidates: each is tried once.
    struct Tried {
        std::unordered_map<int64_t, Trial> trials;  // by candidate
        Reached reached;                           // how far those decoded on went
    };
    int Next(const ScanDecoder& b, int64_t cut, std::vector<FragmentPiece>& taken, std::vector<FragmentPiece>& way,
             Round round, Tried& found);

    // One of the image's searches is taken: false (and Exhausted()) when
    // none is left.
    bool TakeSearch();

    int searches_ = kLaterSearches;
    int searchesLeft_ = kLaterSearches;
    bool exhausted_ = false;

    Reader& reader_;
    Spent& spent_;
    const ClaimedRanges& claimed_;
    std::unordered_map<int64_t, ClusterKind> kinds_;
    std::unordered_map<int64_t, int64_t> markers_;
    int64_t headerOffset_;
    int64_t cl_;
    int64_t phase_;
};

}  // namespace salvora::fragments
