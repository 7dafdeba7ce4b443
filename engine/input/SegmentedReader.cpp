#include "SegmentedReader.h"

#include <algorithm>

#include "ExtractionSettings.h"

namespace salvora {

namespace {
// Reads go to the file in pieces of at most kMaxChunk bytes, whatever the
// segment size, so a huge segment never needs a huge buffer. Most images are
// small (thumbnails, false headers in noise, headers nested in a cut-off
// image that a walk leaves after a few markers), so the first read of an
// image is small and later ones grow.
constexpr uint64_t kFirstChunk = 4u << 10;
constexpr uint64_t kMaxChunk = 1u << 20;

// Stands in for a piece list whose input ended inside a piece.
class NoMorePieces : public PieceSource {
public:
    bool NextPiece(int64_t&, uint64_t&) override { return false; }
};
NoMorePieces endOfPieces;
}

SegmentedReader::SegmentedReader(uint64_t segmentSize_, uint64_t gapSize_, bool reverse_)
    : segmentSize(segmentSize_), gapSize(gapSize_), reverse(reverse_),
      contiguous(gapSize_ == 0 && !reverse_ && segmentSize_ > 0)
{
}

SegmentedReader SegmentedReader::ForSettings(const ExtractionSettings& settings)
{
    if (!settings.segmented)
        return SegmentedReader(4096, 0, false);
    return SegmentedReader(settings.segmentSize, settings.gapSize, settings.reverseOrder);
}

void SegmentedReader::Fill(InputSource& input, int64_t offset)
{
    file = &input;
    pieces = nullptr;
    heldBytes = nullptr;
    blockOffset = offset;
    blockLoaded = 0;
    blockEnded = false;
    endAfterThis = false;
    windowOffset = 0;
    windowCount = 0;
    index = count = 0;
    chunk = kFirstChunk;
    ended = offset < 0 || segmentSize <= gapSize;
    if (!ended && !LoadMore())
        ended = true;
}

void SegmentedReader::Fill(InputSource& input, PieceSource& source)
{
    file = &input;
    pieces = &source;
    heldBytes = nullptr;
    pieceLeft = 0;
    index = count = 0;
    chunk = kFirstChunk;
    ended = !LoadMore();
}

// The piece list's own reading: more of the current piece, or the next one.
bool SegmentedReader::LoadPiece()
{
    while (pieceLeft == 0) {
        if (!pieces->NextPiece(pieceOffset, pieceLeft))
            return false;
        if (const uint8_t* held = pieces->PieceBytes()) {
            // Already read by the source: handed on as they are.
            index = 0;
            count = static_cast<size_t>(pieceLeft);
            bufferOffset = pieceOffset;
            bufferStart = held;
            heldBytes = held;
            pieceLeft = 0;
            return true;
        }
    }
    heldBytes = nullptr;
    const uint64_t want = std::min(chunk, pieceLeft);
    chunk = std::min(chunk * 2, kMaxChunk);
    std::vector<uint8_t>& buffer = Buffer();
    if (buffer.size() < want)
        buffer.resize(static_cast<size_t>(want));
    const int64_t got = file->ReadAt(pieceOffset, buffer.data(), static_cast<size_t>(want));
    if (got <= 0)
        return false;  // a piece that cannot be read ends the stream there
    index = 0;
    count = static_cast<size_t>(got);
    bufferOffset = pieceOffset;
    bufferStart = buffer.data();
    pieceOffset += got;
    // A piece cut short by the end of the input ends the stream after it.
    pieceLeft = static_cast<uint64_t>(got) < want ? 0 : pieceLeft - static_cast<uint64_t>(got);
    if (static_cast<uint64_t>(got) < want)
        pieces = &endOfPieces;
    return true;
}

// Forwards through segments with gaps: one read fills the buffer with the
// input as it lies, gaps and all, and the usable part of each segment in it
// is handed out from there, so tiny segments (3 bytes, 1 of them a gap) do
// not cost a read call each.
bool SegmentedReader::LoadFromWindow()
{
    const int64_t usable = static_cast<int64_t>(segmentSize - gapSize);
    std::vector<uint8_t>& buffer = Buffer();
    for (;;) {
        if (blockEnded || static_cast<int64_t>(blockLoaded) >= usable) {
            blockOffset += static_cast<int64_t>(segmentSize);
            blockLoaded = 0;
            blockEnded = false;
        }
        const int64_t at = blockOffset + static_cast<int64_t>(blockLoaded);
        if (at < windowOffset || at >= windowOffset + static_cast<int64_t>(windowCount)) {
            const uint64_t want = chunk;
            chunk = std::min(chunk * 2, kMaxChunk);
            if (buffer.size() < want)
                buffer.resize(static_cast<size_t>(want));
            const int64_t got = file->ReadAt(at, buffer.data(), static_cast<size_t>(want));
            windowOffset = at;
            windowCount = got > 0 ? static_cast<size_t>(got) : 0;
            if (got < 0)
                return false;  // a read error ends the stream where it happened
            if (got == 0) {
                if (blockLoaded == 0)
                    return false;  // a block without bytes ends the stream
                blockEnded = true;  // the file ends inside this block: on with the next one
                continue;
            }
        }
        const int64_t end = std::min(blockOffset + usable, windowOffset + static_cast<int64_t>(windowCount));
        index = static_cast<size_t>(at - windowOffset);
        count = static_cast<size_t>(end - windowOffset);
        blockLoaded += static_cast<uint64_t>(end - at);
        bufferOffset = windowOffset;
        bufferStart = buffer.data();
        return true;
    }
}

// Loads the next piece of the stream into the buffer: more of the current
// block, or the start of the next one. False when the stream has ended.
bool SegmentedReader::LoadMore()
{
    if (pieces)
        return LoadPiece();
    if (!contiguous && !reverse)
        return LoadFromWindow();
    const uint64_t usable = segmentSize - gapSize;
    for (;;) {
        if (endAfterThis)
            return false;
        if (blockEnded || (!contiguous && blockLoaded >= usable)) {
            // The block is used up: move to the next one.
            const int64_t step = static_cast<int64_t>(segmentSize);
            if (reverse) {
                if (blockOffset < step)
                    return false;  // the next block would start before the file
                blockOffset -= step;
            } else {
                blockOffset += step;
            }
            blockLoaded = 0;
            blockEnded = false;
        }
        const uint64_t want = contiguous ? chunk : std::min(chunk, usable - blockLoaded);
        chunk = std::min(chunk * 2, kMaxChunk);
        std::vector<uint8_t>& buffer = Buffer();
        if (buffer.size() < want)
            buffer.resize(static_cast<size_t>(want));
        const int64_t got = file->ReadAt(blockOffset + static_cast<int64_t>(blockLoaded),
                                         buffer.data(), static_cast<size_t>(want));
        if (got < 0)
            return false;  // a read error ends the stream where it happened
        if (got == 0) {
            if (blockLoaded == 0 || contiguous)
                return false;  // a block without bytes ends the stream
            blockEnded = true;  // short block: go on with the next one
            continue;
        }
        blockLoaded += static_cast<uint64_t>(got);
        if (static_cast<uint64_t>(got) < want && !contiguous) {
            // The file ends inside this block, or the next byte cannot be
            // read. Past an unreadable stretch the next segment is not the
            // one that follows in the image: the stream ends there.
            uint8_t next;
            if (file->ReadAt(blockOffset + static_cast<int64_t>(blockLoaded), &next, 1) < 0)
                endAfterThis = true;
            blockEnded = true;
        }
        index = 0;
        count = static_cast<size_t>(got);
        bufferOffset = blockOffset + static_cast<int64_t>(blockLoaded) - got;
        bufferStart = buffer.data();
        return true;
    }
}

bool SegmentedReader::NextSpan(const uint8_t*& data, size_t& length)
{
    if (ended)
        return false;
    if (index >= count && !LoadMore()) {
        ended = true;
        return false;
    }
    data = (heldBytes ? heldBytes : Buffer().data()) + index;
    length = count - index;
    index = count;
    return true;
}

}  // namespace salvora
