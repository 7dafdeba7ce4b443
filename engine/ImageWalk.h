#pragma once
// Following one JPEG's marker structure from its header to its end-of-image
// marker. This is a reading of the marker syntax, not a decoder: segments are
// copied by their declared length, entropy-coded data up to the next real
// marker, and no segment's contents are interpreted.

#include <cstddef>
#include <cstdint>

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

/// Where a walk stops short of an end-of-image marker.
struct WalkLimits {
    uint64_t maxLength = 0;         ///< take at most this many bytes; 0: no limit
    /// End (cut off) where what follows image data cannot be this image's:
    /// a start of image, a reserved marker (02 to BF), 1 KiB of text, 1 MiB of
    /// zero bytes.
    bool stopAtNextImage = false;
};

/// Copies every byte it reads to out, in input order, and returns true when
/// the image is complete: an end-of-image marker met at the top level of the
/// walk after a start of image. False when the input ended first. An
/// observer, where given, hears of every piece written. With a maximum
/// length, the walk takes at most that many bytes; stoppedAtMax then tells
/// whether it ended there without meeting the end of the image.
bool WalkImage(SegmentedReader& in, OutputFile& out, WalkObserver* observer = nullptr, const WalkLimits& limits = {},
               bool* stoppedAtMax = nullptr);

}  // namespace salvora
