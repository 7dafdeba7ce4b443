#pragma once
// The marker skeleton of a JPEG stream: the bytes the JPEG library reads as
// markers and segments, without the entropy-coded data and without the
// segments it skips unread (APPn other than APP0 and APP14, comments). Of
// APP0 and APP14 the library reads only a short head, for the JFIF and Adobe
// marks: the first such mark of each kind is kept (its head alone), every
// other APP0 and APP14 goes. So a stream made of application segments, of
// any length, has a skeleton of a few bytes: its memory is bounded by the
// segments the decoder really reads.
//
// Whether the library can decode a stream is decided by its markers alone:
// entropy-coded data never raises a fatal error (a bad code or missing data
// is a warning, and the picture is filled in), and the library finds the
// end of each scan's data by the same rule used here (an FF, any FF fill
// bytes, then a byte other than 00). Decoding the skeleton therefore gives
// the verdict of decoding the whole stream, at a fraction of the cost: the
// decoder meets each restart interval's marker at once and leaves the rest
// of that interval empty.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace salvora {

class JpegSkeleton {
public:
    /// Feeds the next bytes of the stream (in pieces of any size).
    void Feed(const uint8_t* data, size_t n);
    /// Ends the stream and returns the skeleton. It stops after the
    /// end-of-image marker, where the library stops reading.
    const std::vector<uint8_t>& Finish();
    /// True when the library would meet a segment too short to hold what it
    /// reads there (its bytes would then come from what follows): the
    /// skeleton cannot stand for the stream, decode the stream itself.
    bool Unreliable() const { return unreliable; }

private:
    enum class State { Start, Search, SearchAfterFF, Length1, Length2, Content, Done };
    void OnMarker(uint8_t marker);

    void EndSegment();

    std::vector<uint8_t> out;
    State state = State::Start;
    uint8_t marker = 0;
    uint8_t lengthHigh = 0;
    size_t markerAt = 0;     // where the current segment's marker is in out
    uint32_t remaining = 0;  // content bytes still to pass
    uint32_t copyLeft = 0;   // of them, still to copy
    bool copyContent = false;
    bool markHead = false;   // an APP0 or APP14 whose head is being kept
    bool keptJfif = false;
    bool keptAdobe = false;
    bool unreliable = false;
    int startBytes = 0;
};

}  // namespace salvora
