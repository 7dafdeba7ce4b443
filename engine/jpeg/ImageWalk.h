#pragma once
// Following one JPEG's marker structure from its header to its end-of-image
// marker. This is a reading of the marker syntax, not a decoder: segments are
// copied by their declared length, entropy-coded data up to the next real
// marker, and no segment's contents are interpreted.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ImageRecord.h"

namespace salvora {

class SegmentedReader;
class OutputFile;

/// Hears of every piece the walk hands to the output, with the input offset
/// of its first byte: where each part of the image came from.
class WalkObserver {
public:
    virtual ~WalkObserver() = default;
    virtual void Took(const uint8_t* data, size_t n, int64_t inputOffset) = 0;
};

/// A phone's file followed past its main image: a walk that meets, in the
/// image's segments before its data, a multi-picture index (APP2) or an XMP
/// packet declaring appended media (APP1) takes, after the main image's
/// end-of-image marker, what they declare: the images the index lists, each
/// beginning with a start-of-image marker where the index says; the items
/// of the XMP container (a video an MP4 whose boxes chain to its length).
/// After all of that, a maker's trailer (MakerTrailer.h) whose end leads back
/// to where it begins. What does not check out is not taken, and problem
/// says why.
struct WholeFile {
    uint64_t maxExtent = uint64_t(64) << 20;  ///< no listed image ends further than this from the index; no item or trailer is larger
    std::vector<ImagePart> parts;  ///< the file's parts, when more than the main image was taken
    std::string added;             ///< what was taken after the main image, in words
    std::string problem;           ///< why what was declared after it was not taken
};

/// Where a walk stops short of an end-of-image marker.
struct WalkLimits {
    uint64_t maxLength = 0;         ///< take at most this many bytes; 0: no limit
    /// End (cut off) where what follows image data cannot be this image's:
    /// a start of image, a reserved marker (02 to BF), 1 KiB of text, 1 MiB of
    /// zero bytes.
    bool stopAtNextImage = false;
    WholeFile* whole = nullptr;     ///< where given, a multi-picture file is taken whole
};

/// What one walk leaves for the next: the walk is a function of where it is
/// and two flags (inside the image, inside its data), so a walk that meets a
/// marker where an earlier walk met one in the same state goes on exactly as
/// that one did from there. Headers inside a cut-off image (a stream of
/// FF D8 FF 01, a header in every few bytes of noise) each begin such a walk:
/// knowing where the earlier one went, a later one stops where they meet
/// instead of walking to the same end again. Plain (unsegmented) reading
/// only, without a maximum length or a stop at the next image.
struct WalkMemory {
    /// Marks of the earlier cut-off walk: every `step`-th marker it met, as
    /// (input offset << 1 | inside data after it), in walk order.
    const std::vector<int64_t>* known = nullptr;
    /// Filled by this walk in the same way; thinned (every other mark
    /// dropped, step doubled) whenever it reaches the bound, so its memory
    /// is bounded and a later walk still meets a mark within `step` markers.
    std::vector<int64_t> marks;
    size_t step = 1;
    size_t seen = 0;
    size_t bound = size_t(1) << 20;
    /// The walk met a known mark and stopped there: it ends as the earlier
    /// walk did (cut off, where that one ended).
    bool converged = false;
};

/// Copies every byte it reads to out, in input order, and returns true when
/// the image is complete: an end-of-image marker met at the top level of the
/// walk after a start of image. False when the input ended first. An
/// observer, where given, hears of every piece written. With a maximum
/// length, the walk takes at most that many bytes; stoppedAtMax then tells
/// whether it ended there without meeting the end of the image.
bool WalkImage(SegmentedReader& in, OutputFile& out, WalkObserver* observer = nullptr, const WalkLimits& limits = {},
               bool* stoppedAtMax = nullptr, WalkMemory* memory = nullptr);

}  // namespace salvora
