#include "SqliteChain.h"

#include <algorithm>
#include <cstring>

namespace salvora {

namespace {
// How much a reading chain reads at once; the window is shared by the walk.
constexpr size_t kReadAhead = 256u << 10;
}

PayloadCursor::PayloadCursor(InputSource& input_, const SqliteGeometry& geometry_, PageMap& map_, ChainMode mode_)
    : input(input_), geometry(geometry_), map(map_), mode(mode_)
{
}

void PayloadCursor::Start(int64_t localOffset, uint64_t localLength, uint32_t firstOverflow, uint64_t total)
{
    chain = ++map.lastChain;
    pieceOffset = localOffset;
    pieceLeft = std::min(localLength, total);
    nextPage = firstOverflow;
    remaining = total;
    position = 0;
    pagesEntered = 0;
    broken.clear();
    pageHeld = false;
    lastPieceBytes = nullptr;
}

PayloadCursor PayloadCursor::Fork()
{
    PayloadCursor copy = *this;
    copy.chain = ++map.lastChain;
    copy.lastPieceBytes = nullptr;
    return copy;
}

void PayloadCursor::Limit(uint64_t n)
{
    remaining = std::min(remaining, n);
    pieceLeft = std::min(pieceLeft, remaining);
}

// Goes on into the next overflow page, if the mode allows it there.
bool PayloadCursor::EnterNextPage()
{
    const uint32_t page = nextPage;
    nextPage = 0;
    if (page == 0) {
        broken = "the chain ends before the payload does";
        return false;
    }
    if (!geometry.InRange(page)) {
        broken = wxString::Format("the next page %u is outside the database", page);
        return false;
    }
    if (map.stamp[page] == chain) {
        broken = wxString::Format("the chain loops back to page %u", page);
        return false;
    }
    const PageUse use = map.use[page];
    switch (mode) {
    case ChainMode::Claim:
        if (use != PageUse::Unknown) {
            broken = wxString::Format("page %u is already used elsewhere", page);
            return false;
        }
        map.use[page] = PageUse::Overflow;
        break;
    case ChainMode::Live:
        break;
    case ChainMode::Deleted:
        // A freed chain may only go on through pages nothing live holds:
        // anything else has been reused and belongs to another picture.
        if (use != PageUse::Unknown && use != PageUse::FreeLeaf) {
            broken = wxString::Format(use == PageUse::FreeTrunk ? "page %u is now a freelist trunk page"
                                                                : "page %u is in use again",
                                      page);
            return false;
        }
        // Two freed pages that name this one as their next: another chain
        // took it after this one was freed, and which bytes are whose is
        // lost from here on.
        if (page < map.namedAsNext.size() && map.namedAsNext[page] > 1) {
            broken = wxString::Format("page %u was used again by another chain", page);
            return false;
        }
        map.use[page] = PageUse::TakenByDeleted;
        break;
    }
    map.stamp[page] = chain;
    const int64_t at = geometry.OffsetOf(page);
    const uint64_t content = std::min<uint64_t>(geometry.usable - 4, remaining);
    // The next-page number and the content come from the read window: a
    // first walk uses only the number, but the pages of one chain mostly
    // follow each other, and one read serves many of them.
    const size_t want = static_cast<size_t>(4 + content);
    ReadWindow& window = map.window;
    if (!window.Find(at, want)) {
        // Read-ahead pays only while the chain goes on where the last read
        // ended; a chain that jumps about reads one page at a time, so a
        // scattered database is not read many times over.
        const bool follows = window.start >= 0 && at == window.start + static_cast<int64_t>(window.length);
        window.ahead = follows ? std::min(std::max(window.ahead, want) * 2, kReadAhead) : want;
        const size_t ahead = std::max(want, window.ahead);
        window.bytes.resize(std::max(window.bytes.size(), ahead));
        window.start = -1;
        const int64_t got = input.ReadAt(at, window.bytes.data(), ahead);
        if (got < static_cast<int64_t>(want)) {
            broken = wxString::Format("page %u cannot be read", page);
            pageHeld = false;
            return false;
        }
        window.start = at;
        window.length = static_cast<size_t>(got);
    }
    uint8_t number[4];
    std::memcpy(number, window.Find(at, 4), 4);
    pageHeld = true;
    ++pagesEntered;
    nextPage = Get32(number);
    pieceOffset = at + 4;
    pieceLeft = content;
    return true;
}

bool PayloadCursor::Ensure()
{
    if (remaining == 0)
        return false;
    while (pieceLeft == 0)
        if (!EnterNextPage()) {
            remaining = 0;
            return false;
        }
    return true;
}

bool PayloadCursor::SeekTo(uint64_t to)
{
    while (position < to) {
        if (!Ensure())
            return false;
        const uint64_t step = std::min(pieceLeft, to - position);
        pieceOffset += static_cast<int64_t>(step);
        pieceLeft -= step;
        remaining -= step;
        position += step;
    }
    return true;
}

bool PayloadCursor::Read(uint8_t* into, size_t n)
{
    while (n > 0) {
        if (!Ensure())
            return false;
        const size_t step = static_cast<size_t>(std::min<uint64_t>(pieceLeft, n));
        if (const uint8_t* held = Held(pieceOffset)) {
            std::memcpy(into, held, step);
        } else if (input.ReadAt(pieceOffset, into, step) != static_cast<int64_t>(step)) {
            broken = "a piece of the payload cannot be read";
            remaining = 0;
            return false;
        }
        into += step;
        n -= step;
        pieceOffset += static_cast<int64_t>(step);
        pieceLeft -= step;
        remaining -= step;
        position += step;
    }
    return true;
}

int64_t PayloadCursor::OffsetHere()
{
    return Ensure() ? pieceOffset : -1;
}

bool PayloadCursor::NextPiece(int64_t& offset, uint64_t& length)
{
    if (!Ensure())
        return false;
    offset = pieceOffset;
    length = pieceLeft;
    lastPieceBytes = Held(pieceOffset);
    pieceOffset += static_cast<int64_t>(pieceLeft);
    remaining -= pieceLeft;
    position += pieceLeft;
    pieceLeft = 0;
    return true;
}

}  // namespace salvora
