#pragma once
// Turns the input into the logical byte stream of one image: from the header
// onwards, either plainly or as segments of segmentSize bytes whose last
// gapSize bytes are dropped, walking forwards or backwards through the file.
// Segments are counted from the header's own offset.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "InputSource.h"

namespace salvora {

struct ExtractionSettings;

/// The pieces of a stream that lies scattered over the input (a value of a
/// database reassembled from its page chain), handed out one at a time so
/// that nothing more than one piece is ever known at once.
class PieceSource {
public:
    virtual ~PieceSource() = default;
    /// The next piece: where it lies in the input and its length (above 0).
    /// False when the stream has ended.
    virtual bool NextPiece(int64_t& offset, uint64_t& length) = 0;
    /// The bytes of the piece NextPiece just gave, when the source already
    /// holds them (it read them to find the next piece); null: read them.
    virtual const uint8_t* PieceBytes() const { return nullptr; }
};

class SegmentedReader {
public:
    /// S, G and reverse; a plain (unsegmented) stream is S = 4096, G = 0, forward.
    SegmentedReader(uint64_t segmentSize, uint64_t gapSize, bool reverse);
    /// The reader the settings ask for (plain unless `segmented` is set).
    static SegmentedReader ForSettings(const ExtractionSettings& settings);

    /// Reads into a buffer that outlives the reader (the run lends one to
    /// every image, so its pages are reused).
    void UseBuffer(std::vector<uint8_t>& shared) { external = &shared; }

    /// Starts the stream at the block that begins at offset.
    void Fill(InputSource& file, int64_t offset);
    /// Starts the stream over the pieces, in their order. The source must
    /// outlive the reading.
    void Fill(InputSource& file, PieceSource& pieces);

    /// Next piece of the stream, valid until the next call; false at the end.
    /// A caller may take only part of it and give the rest back with Unget.
    bool NextSpan(const uint8_t*& data, size_t& length);
    /// The input offset of a byte of the span just taken.
    int64_t OffsetOf(const uint8_t* p) const { return bufferOffset + (p - bufferStart); }

    /// Returns the last `count` bytes of the span just taken to the stream.
    void Unget(size_t n) { index -= n; }

private:
    bool LoadMore();
    bool LoadFromWindow();

    uint64_t segmentSize;
    uint64_t gapSize;
    bool reverse;
    bool contiguous;          // usable parts touch each other: read across blocks
    InputSource* file = nullptr;
    int64_t blockOffset = 0;  // start of the current block
    uint64_t blockLoaded = 0; // usable bytes of the current block read so far
    bool blockEnded = false;  // the current block gave all it has
    bool ended = true;
    bool endAfterThis = false;  // an unreadable stretch follows the bytes in the buffer
    uint64_t chunk = 0;       // size of the next read
    PieceSource* pieces = nullptr;  // set: the stream is these pieces, not blocks
    int64_t pieceOffset = 0;  // input offset of the current piece's unread part
    uint64_t pieceLeft = 0;   // its bytes still to read
    const uint8_t* heldBytes = nullptr;  // the current piece's bytes, held by the source
    bool LoadPiece();
    std::vector<uint8_t>& Buffer() { return external ? *external : ownBuffer; }
    std::vector<uint8_t> ownBuffer;
    std::vector<uint8_t>* external = nullptr;
    int64_t windowOffset = 0; // forwards with gaps: the input the buffer holds as it lies
    size_t windowCount = 0;
    int64_t bufferOffset = 0; // input offset of the buffer's first byte
    const uint8_t* bufferStart = nullptr;
    size_t index = 0;         // next byte in buffer
    size_t count = 0;         // bytes in buffer
};

}  // namespace salvora
