#pragma once
// A cell's payload read through its overflow chain: the local part in the
// cell, then the content of each overflow page (the four bytes after its
// next-page number, up to the page's usable end). The cursor reads forwards
// only and knows one page at a time, so a payload of any size costs the same
// memory; it hands its pieces to the image walk as a PieceSource.

#include <cstdint>
#include <vector>
#include <wx/string.h>

#include "SegmentedReader.h"
#include "SqliteFormat.h"

namespace salvora {

/// What each page of a database is used for, as far as the walk found out.
enum class PageUse : uint8_t {
    Unknown,         ///< nothing the walk met points at it
    Btree,           ///< a table or index B-tree page
    Overflow,        ///< part of a live row's overflow chain
    FreeTrunk,       ///< a freelist trunk page (its content was rewritten)
    FreeLeaf,        ///< a freelist leaf page (its old content stays)
    TakenByDeleted   ///< already part of a picture reassembled from deleted space
};

/// Bytes of the input read ahead for the cursors of one walk, which read one
/// at a time: pictures inserted in one go have their overflow pages one after
/// the other, and one read then serves many pages.
struct ReadWindow {
    std::vector<uint8_t> bytes;
    int64_t start = -1;  ///< input offset of bytes[0]; -1: nothing held
    size_t length = 0;
    size_t ahead = 0;    ///< how much the next read takes: grows while reads follow each other

    /// The bytes [offset, offset + n) when the window holds them all.
    const uint8_t* Find(int64_t offset, size_t n) const
    {
        return start >= 0 && offset >= start && offset + static_cast<int64_t>(n) <= start + static_cast<int64_t>(length)
                   ? bytes.data() + (offset - start)
                   : nullptr;
    }
};

/// The use of every page, and the marks by which a chain finds its loops.
struct PageMap {
    std::vector<PageUse> use;     ///< index = page number (0 unused)
    std::vector<uint32_t> stamp;  ///< the chain that last entered the page
    /// How many pages a freed chain may pass through name the page as their
    /// next (at most 2); empty until counted. Two mean the page was used
    /// again by another chain after the first was freed.
    std::vector<uint8_t> namedAsNext;
    uint32_t lastChain = 0;
    ReadWindow window;            ///< shared by the walk's cursors

    void Reset(uint32_t pageCount)
    {
        use.assign(static_cast<size_t>(pageCount) + 1, PageUse::Unknown);
        stamp.assign(static_cast<size_t>(pageCount) + 1, 0);
        namedAsNext.clear();
        lastChain = 0;
    }
};

/// Which pages a chain may go on into.
enum class ChainMode {
    Claim,    ///< the first walk of a live chain: every page must still be unknown; it becomes Overflow
    Live,     ///< a live chain read again: any page in range, no loops
    Deleted   ///< a chain of deleted space: unknown or freelist leaf pages only, each named as the next page
              ///< by no other such page; they become TakenByDeleted
};

class PayloadCursor : public PieceSource {
public:
    PayloadCursor(InputSource& input, const SqliteGeometry& geometry, PageMap& map, ChainMode mode);

    /// Starts at a local part (where it lies in the input and its length),
    /// followed by the overflow chain from firstOverflow (0: none) up to a
    /// payload of total bytes.
    void Start(int64_t localOffset, uint64_t localLength, uint32_t firstOverflow, uint64_t total);

    /// A copy that reads on from here with loop marks of its own.
    PayloadCursor Fork();

    /// Moves forwards to payload offset `to` (from the start of Start's
    /// local part). False when the chain ends first.
    bool SeekTo(uint64_t to);
    /// Reads n bytes; false when the chain ends first.
    bool Read(uint8_t* into, size_t n);
    /// Reads no more than n bytes from here on.
    void Limit(uint64_t n);
    /// Follows the chain to its end (the first walk of a live chain).
    void SkipAll() { SeekTo(UINT64_MAX); }

    uint64_t Position() const { return position; }
    /// The input offset of the next byte, or -1 when the chain has ended.
    int64_t OffsetHere();
    /// Why the chain ended short of its payload, empty while it has not.
    const wxString& Broken() const { return broken; }
    /// Overflow pages entered so far.
    uint32_t PagesEntered() const { return pagesEntered; }

    bool NextPiece(int64_t& offset, uint64_t& length) override;
    const uint8_t* PieceBytes() const override { return lastPieceBytes; }

private:
    bool EnterNextPage();
    bool Ensure();  // a piece is at hand, or the chain ends

    InputSource& input;
    const SqliteGeometry& geometry;
    PageMap& map;
    ChainMode mode;
    uint32_t chain = 0;
    int64_t pieceOffset = 0;   // next byte of the current piece
    uint64_t pieceLeft = 0;    // its bytes still to read
    uint32_t nextPage = 0;     // where the chain goes after this piece, 0: nowhere
    uint64_t remaining = 0;    // payload bytes still to come
    uint64_t position = 0;
    uint32_t pagesEntered = 0;
    wxString broken;
    // Outside a first walk the overflow page's content is read together with
    // its next-page number (through the map's read window) and handed on
    // from there; valid until any cursor of the walk reads again.
    bool pageHeld = false;
    const uint8_t* lastPieceBytes = nullptr;
    const uint8_t* Held(int64_t offset) const
    {
        return pageHeld ? map.window.Find(offset, static_cast<size_t>(pieceLeft)) : nullptr;
    }
};

}  // namespace salvora
