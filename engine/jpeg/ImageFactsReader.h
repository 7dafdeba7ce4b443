#pragma once
// Reading an image's facts from its bytes, fed in pieces as the walk copies them.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ImageFacts.h"

namespace salvora {

/// The cheap test that a carved image has the structure of a photograph.
bool StructureLooksLikeAPhoto(const ImageFacts& facts);

/// Fed the image's bytes in order, from its FF D8, in pieces of any size.
/// Holds at most a few kilobytes besides the first EXIF segment (at most
/// 64 KiB), and stops reading at the first scan header, at entropy-coded data
/// or at the end of image: after that Done() is true and Feed ignores its
/// bytes. The facts depend only on the bytes fed, never on how they were cut.
class ImageFactsReader {
public:
    void Feed(const uint8_t* data, size_t n);
    /// What is known so far; a segment cut off by the end of the bytes fed is
    /// read as far as it goes.
    const ImageFacts& Facts();
    /// Nothing more to learn: the caller may stop feeding.
    bool Done() const { return state == State::Done; }
    /// Bytes read so far; once Done, where the reading stopped (just after
    /// the first scan header, where the image data begins).
    uint64_t BytesRead() const { return position; }

private:
    enum class State { Start0, Start1, MarkerFF, MarkerCode, LengthHigh, LengthLow, Body, Done };
    enum class Keep { Nothing, Frame, Scan, Exif };

    void Marker(uint8_t code);
    void StartBody();
    void EndSegment();
    // What the frame header tells the scan header.
    struct Frame {
        bool lengthAgrees = false;
        std::bitset<256> ids;  // its components' identifiers
    };
    // Reads the kept body of the current segment, which may be cut off.
    void Interpret(ImageFacts& into, Frame& f) const;

    State state = State::Start0;
    uint64_t position = 0;  // bytes taken so far
    uint8_t marker = 0;     // of the segment being read
    unsigned length = 0;    // its declared length
    size_t left = 0;        // of its body still to come
    Keep keep = Keep::Nothing;
    std::vector<uint8_t> body;  // the kept part of the body read so far
    bool frameSeen = false;     // only the first frame header counts
    bool exifSeen = false;      // only the first EXIF segment counts
    Frame frame;
    ImageFacts known;           // from the segments read in full
    ImageFacts view;            // known plus a cut-off segment, for Facts()
};

}  // namespace salvora
