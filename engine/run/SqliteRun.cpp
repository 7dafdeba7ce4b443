#include "SqliteRun.h"

#include <algorithm>
#include <wx/log.h>

#include "ExtractionRun.h"
#include "FreeSpace.h"
#include "HeaderSearch.h"
#include "RunContext.h"
#include "SqliteLayout.h"
#include "SqlitePage.h"

namespace salvora {

namespace {

// How far before a header in deleted space its record header is looked
// for: the record header and the values before the BLOB (a name, a date)
// lie between them.
constexpr uint32_t kRecordSearchBack = 1024;
// Serial types looked at in one candidate record header.
constexpr uint32_t kMaxColumns = 64;

// A record rebuilt around a header found in deleted space.
struct DeletedRecord {
    uint32_t start = 0;  // page offset of the payload (its record header)
    uint64_t payload = 0;
    uint64_t blobLength = 0;
};

class DatabasePass {
public:
    DatabasePass(RunContext& context_, std::unordered_set<int64_t>& handled_, DatabasePages& pages_)
        : context(context_), handled(handled_), input(context_.input), layout(pages_.layout), pages(pages_)
    {
    }

    ImageOutcome Run()
    {
        const auto cancelled = [this] { return Cancelled(); };
        if (!ReadSqliteLayout(input, context.counters.inputLength, layout, problems, cancelled))
            return Cancelled() ? ImageOutcome::StopRun : ImageOutcome::Next;
        pages.known = true;
        g = layout.geometry;
        for (uint32_t leaf : layout.tableLeaves)
            if (!stop)
                LiveRows(leaf);
        CountNamesAsNext();
        // Interior pages too: a root that split keeps its old cells in
        // what is now its unallocated space.
        for (uint32_t table : layout.tablePages)
            if (!stop)
                DeletedInTablePage(table);
        uint32_t fragments = 0, firstFragment = 0;
        for (uint32_t free : layout.freePages)
            if (!stop && DeletedInFreePage(free) && layout.map.use[free] == PageUse::FreeLeaf) {
                // Data on a freed page no surviving picture start leads to.
                if (fragments++ == 0)
                    firstFragment = free;
            }
        if (fragments != 0 && !stop)
            problems.Add(wxString::Format("%u freed pages hold data that no surviving picture start leads to "
                                          "(headless fragments, the first is page %u); they are not written",
                                          fragments, firstFragment));
        return stop ? ImageOutcome::StopRun : ImageOutcome::Next;
    }

private:
    bool Cancelled()
    {
        if (context.hooks.IsCancelled())
            context.counters.cancelled = true;
        return context.counters.cancelled;
    }

    // The first four bytes of every page a freed chain may pass through
    // name its next page (when it was an overflow page): counted for each
    // page, so that a freed chain stops where another chain took a page.
    void CountNamesAsNext()
    {
        PageMap& map = layout.map;
        map.namedAsNext.assign(static_cast<size_t>(g.pageCount) + 1, 0);
        uint8_t next[4];
        for (uint32_t n = 1; n <= g.pageCount && !stop; ++n) {
            if (n % 4096 == 0 && Cancelled())
                stop = true;
            if ((map.use[n] != PageUse::FreeLeaf && map.use[n] != PageUse::Unknown) ||
                input.ReadAt(g.OffsetOf(n), next, sizeof next) != static_cast<int64_t>(sizeof next))
                continue;
            const uint32_t to = Get32(next);
            if (g.InRange(to) && map.namedAsNext[to] < 2)
                ++map.namedAsNext[to];
        }
    }

    bool LoadPage(uint32_t number, BtreePage& bp)
    {
        if (Cancelled()) {
            stop = true;
            return false;
        }
        wxString why;
        return ReadPage(input, g, number, page) && ParseBtreePage(page.data(), number, g, bp, why);
    }

    // Every BLOB of every row on a live table leaf that starts with a header.
    void LiveRows(uint32_t number)
    {
        BtreePage bp;
        if (!LoadPage(number, bp))
            return;
        const std::vector<uint8_t> leaf = page;
        for (uint32_t i = 0; i < bp.cells && !stop; ++i) {
            LeafCell cell;
            wxString why;
            if (!ParseTableLeafCell(leaf.data(), CellPointer(leaf.data(), bp, i), g, cell, why))
                continue;  // told in the first walk
            PayloadCursor cursor(input, g, layout.map, ChainMode::Live);
            cursor.Start(g.OffsetOf(number) + cell.localStart, cell.local, cell.firstOverflow, cell.payload);
            if (!ReadRecordColumns(cursor, cell.payload, columns, scratch, why)) {
                problems.Add(wxString::Format("row %lld of page %u: %s", static_cast<long long>(cell.rowid),
                                              number, why));
                continue;
            }
            for (const RecordColumn& column : columns) {
                if (stop || !IsBlobType(column.type) || column.length < 4)
                    continue;
                if (!cursor.SeekTo(column.offset))
                    break;
                PayloadCursor value = cursor.Fork();
                value.Limit(column.length);
                PayloadCursor peek = value.Fork();
                uint8_t head[4];
                if (!peek.Read(head, sizeof head) || !MatchesHeader(head, context.settings.headerType))
                    continue;
                Extract(value, value.OffsetHere(), head[3], false, number, wxString());
            }
        }
    }

    void DeletedInTablePage(uint32_t number)
    {
        BtreePage bp;
        if (!LoadPage(number, bp))
            return;
        const std::vector<uint8_t> leaf = page;
        const uint32_t contentStart = std::min(bp.contentStart, g.usable);
        if (contentStart > bp.PointersEnd())
            SearchRegion(leaf, number, bp.PointersEnd(), contentStart);
        // Freeblocks come in ascending order; each starts with the offset
        // of the next and its own size, written over the freed cell's start.
        uint32_t at = bp.firstFreeblock;
        while (at != 0 && !stop) {
            if (at < bp.PointersEnd() || at + 4 > g.usable) {
                problems.Add(wxString::Format("a freeblock of page %u lies at %u, outside the cell area", number, at));
                return;
            }
            const uint32_t size = Get16(leaf.data() + at + 2);
            const uint32_t next = Get16(leaf.data() + at);
            if (size < 4 || at + size > g.usable) {
                problems.Add(wxString::Format("a freeblock of page %u at %u has the size %u", number, at, size));
                return;
            }
            SearchRegion(leaf, number, at + 4, at + size);
            if (next != 0 && next < at + size) {
                problems.Add(wxString::Format("the freeblocks of page %u are out of order at %u", number, at));
                return;
            }
            at = next;
        }
    }

    // True when the page holds any byte other than zero.
    bool DeletedInFreePage(uint32_t number)
    {
        if (Cancelled()) {
            stop = true;
            return false;
        }
        if (layout.map.use[number] == PageUse::TakenByDeleted || !ReadPage(input, g, number, page))
            return false;
        const std::vector<uint8_t> freed = page;
        uint32_t from = 0;
        if (layout.map.use[number] == PageUse::FreeTrunk) {
            // A trunk page's list was written over what it held before.
            const uint32_t count = std::min(Get32(freed.data() + 4), g.usable / 4 - 2);
            from = 8 + 4 * count;
        }
        SearchRegion(freed, number, from, g.usable);
        return std::any_of(freed.begin() + from, freed.begin() + g.usable, [](uint8_t b) { return b != 0; });
    }

    // Every header in [from, to) of a page of deleted space.
    void SearchRegion(const std::vector<uint8_t>& bytes, uint32_t number, uint32_t from, uint32_t to)
    {
        uint32_t at = from;
        while (!stop && to >= at + 4 + 1) {
            const int64_t hit = FindHeader(bytes.data() + at, to - at - 4, context.settings.headerType);
            if (hit < 0)
                return;
            const uint32_t header = at + static_cast<uint32_t>(hit);
            DeletedHeader(bytes, number, from, header, to);
            at = header + 1;
        }
    }

    // A header in deleted space: its record is looked for before it; found,
    // its freed chain is followed as far as it survives; not found, only the
    // bytes of its region are taken.
    void DeletedHeader(const std::vector<uint8_t>& bytes, uint32_t number, uint32_t regionStart, uint32_t header,
                       uint32_t regionEnd)
    {
        const int64_t pageOffset = g.OffsetOf(number);
        DeletedRecord record;
        PayloadCursor cursor(input, g, layout.map, ChainMode::Deleted);
        if (FindDeletedRecord(bytes, regionStart, header, regionEnd, record)) {
            const uint64_t local = TableLeafLocalBytes(record.payload, g.usable);
            const uint32_t first = local < record.payload ? Get32(bytes.data() + record.start + local) : 0;
            cursor.Start(pageOffset + record.start, local, first, record.payload);
            cursor.SeekTo(header - record.start);
            cursor.Limit(record.blobLength);
            Extract(cursor, pageOffset + header, bytes[header + 3], true, number, wxString());
            // The rest of its chain (after the end of the picture) is its
            // too: taken, it is not counted as a headless fragment.
            cursor.SkipAll();
        } else {
            cursor.Start(pageOffset + header, regionEnd - header, 0, regionEnd - header);
            Extract(cursor, pageOffset + header, bytes[header + 3], true, number,
                    "no record survives for it: only the bytes on its page");
        }
    }

    // How well the bytes before a candidate record agree with it (a chain
    // pointer in range counts for more, see below): 3 the
    // cell is intact (its payload length and row id lead to it, and its
    // header size byte agrees), 2 a freeblock header sits where the cell
    // began and gives the cell's exact size, 1 only the header size byte
    // agrees, 0 nothing before it survives.
    int Agreement(const uint8_t* p, uint32_t start, uint64_t headerSize, uint64_t payload, uint64_t cellTail) const
    {
        int score = p[start] == headerSize ? 1 : 0;
        int sizeLength = 1;  // bytes of the payload length's varint
        for (uint64_t v = payload >> 7; v != 0 && sizeLength < 9; v >>= 7)
            ++sizeLength;
        for (int rowidLength = 1; rowidLength <= 9; ++rowidLength) {
            const int64_t cell = static_cast<int64_t>(start) - sizeLength - rowidLength;
            if (cell < 0)
                break;
            const uint64_t cellSize = static_cast<uint64_t>(start - cell) + cellTail;
            if (score == 1) {
                uint64_t v, rowid;
                const int n = ReadVarint(p + cell, p + start, v);
                if (n == sizeLength && v == payload && ReadVarint(p + cell + n, p + start, rowid) == rowidLength)
                    return 3;
            }
            if (Get16(p + cell + 2) == cellSize)
                score = std::max(score, 2);
        }
        return score;
    }

    // The record whose BLOB begins at header. Freeing a cell writes the
    // freeblock's four bytes over its start, which takes the payload length,
    // the row id and often the record header's size byte with it; what
    // survives is the list of serial types and the values. So a candidate is
    // a run of serial types [types, valuesStart) right before values that put
    // a BLOB of at least four bytes exactly at header, with a one-byte header
    // size before the types (records of fewer than about sixty columns), and
    // a payload that fits the page as a cell would. Of several, the one the
    // bytes before it agree with best (Agreement), then the longest BLOB.
    bool FindDeletedRecord(const std::vector<uint8_t>& bytes, uint32_t regionStart, uint32_t header,
                           uint32_t regionEnd, DeletedRecord& best)
    {
        const uint8_t* p = bytes.data();
        const uint32_t lowest = header > regionStart + kRecordSearchBack ? header - kRecordSearchBack : regionStart;
        bool found = false;
        int bestScore = -1;
        for (uint32_t types = header; types-- > lowest;) {
            if (types == 0)
                break;
            uint64_t valuesBefore[kMaxColumns + 1];  // value bytes before each column
            uint64_t lengths[kMaxColumns];
            bool blobs[kMaxColumns];
            uint32_t count = 0;
            uint32_t q = types;
            valuesBefore[0] = 0;
            // Each end of a serial type is a possible end of the record header.
            while (q < header && count < kMaxColumns) {
                uint64_t type, length;
                const int n = ReadVarint(p + q, p + header, type);
                if (!n || !SerialTypeLength(type, length))
                    break;
                q += static_cast<uint32_t>(n);
                lengths[count] = length;
                blobs[count] = IsBlobType(type) && length >= 4;
                valuesBefore[count + 1] = valuesBefore[count] + length;
                ++count;
                const uint64_t headerSize = q - types + 1;
                if (headerSize > 127)
                    break;
                // Values start at q: which column would start at header?
                // The offsets only grow (several when zero-length values
                // sit between), so the search starts at the first match.
                const uint64_t target = header - q;
                for (uint32_t j = static_cast<uint32_t>(
                         std::lower_bound(valuesBefore, valuesBefore + count, target) - valuesBefore);
                     j < count && valuesBefore[j] == target; ++j) {
                    if (!blobs[j])
                        continue;
                    const uint64_t payload = headerSize + valuesBefore[count];
                    const uint32_t start = types - 1;
                    const uint64_t local = TableLeafLocalBytes(payload, g.usable);
                    const uint64_t tail = local < payload ? 4 : 0;
                    // The cell must lie in the freed bytes: past their end
                    // a live cell has been written over what it held.
                    if (start + local + tail > regionEnd || header + 4 > start + local)
                        continue;
                    // A chain pointer outside the database marks a record
                    // read from the wrong bytes: random bytes rarely give a
                    // page number in range, a real cell always did.
                    const bool inRange = tail == 0 || g.InRange(Get32(p + start + local));
                    const int score = Agreement(p, start, headerSize, payload, local + tail) + (inRange ? 4 : 0);
                    if (score > bestScore || (score == bestScore && lengths[j] > best.blobLength)) {
                        best = DeletedRecord{start, payload, lengths[j]};
                        found = true;
                        bestScore = score;
                    }
                }
            }
        }
        return found;
    }

    void Extract(PayloadCursor& pieces, int64_t offset, uint8_t marker, bool deleted, uint32_t number,
                 const wxString& note)
    {
        if (offset < 0 || !handled.insert(offset).second)
            return;
        if (Cancelled()) {
            stop = true;
            return;
        }
        // As in the search: never the output disk's last reserve.
        if (!EnoughFreeSpace(context.outputBase, context.settings.reserveBytes)) {
            context.counters.stop = RunStop::Reserve;
            stop = true;
            return;
        }
        ++context.counters.headersFound;
        if (HeaderSkipped(context.settings, context.counters.headersFound))
            return;
        PieceImage image{pieces, deleted, number, marker, &pieces.Broken(), note};
        if (ExtractImage(context, offset, &image) == ImageOutcome::StopRun)
            stop = true;
    }

    RunContext& context;
    std::unordered_set<int64_t>& handled;
    InputSource& input;
    SqliteLayout& layout;
    DatabasePages& pages;
    SqliteGeometry g;
    WalkProblems problems;
    std::vector<uint8_t> page;
    std::vector<uint8_t> scratch;
    std::vector<RecordColumn> columns;
    bool stop = false;
};

// The live table leaf cell of page `number` whose bytes on the page hold
// the page offset `at`.
bool LiveCellHolding(InputSource& input, const SqliteGeometry& g, uint32_t number, uint32_t at, LeafCell& found)
{
    std::vector<uint8_t> page;
    BtreePage bp;
    wxString why;
    if (!ReadPage(input, g, number, page) || !ParseBtreePage(page.data(), number, g, bp, why) ||
        bp.type != kLeafTable)
        return false;
    for (uint32_t i = 0; i < bp.cells; ++i) {
        LeafCell cell;
        if (ParseTableLeafCell(page.data(), CellPointer(page.data(), bp, i), g, cell, why) &&
            at >= cell.localStart && at < cell.localStart + cell.local) {
            found = cell;
            return true;
        }
    }
    return false;
}

}  // namespace

ImageOutcome ExtractFromDatabase(RunContext& context, std::unordered_set<int64_t>& handled, DatabasePages& pages)
{
    uint8_t head[kSqliteMagicLength];
    if (context.input.ReadAt(0, head, sizeof head) != static_cast<int64_t>(sizeof head) ||
        !HasSqliteMagic(head, sizeof head))
        return ImageOutcome::Next;
    return DatabasePass(context, handled, pages).Run();
}

ImageOutcome ExtractFoundOnDatabasePage(RunContext& context, DatabasePages& pages, int64_t offset)
{
    const SqliteGeometry& g = pages.layout.geometry;
    const uint32_t number = static_cast<uint32_t>(offset / g.pageSize) + 1;
    const int64_t pageStart = g.OffsetOf(number);
    const uint32_t at = static_cast<uint32_t>(offset - pageStart);
    // The reserved bytes at a page's end belong to no value.
    const uint32_t end = at < g.usable ? g.usable : g.pageSize;
    uint8_t marker = 0;
    context.input.ReadAt(offset + 3, &marker, 1);
    const PageUse use = pages.layout.map.use[number];
    PayloadCursor cursor(context.input, g, pages.layout.map, ChainMode::Live);
    wxString note;
    LeafCell cell;
    // A value holds the header only when its four bytes lie in the value's
    // stretch on this page: one that ends (or leaves the page for its next
    // overflow page) within them holds other bytes after its first ones.
    if (use == PageUse::Btree && LiveCellHolding(context.input, g, number, at, cell) &&
        cell.local - (at - cell.localStart) >= 4) {
        // Inside a live row's value: on along the row's own chain.
        const uint32_t into = at - cell.localStart;
        cursor.Start(offset, cell.local - into, cell.firstOverflow, cell.payload - into);
        note = "found by the search inside a live value: read along its chain";
    } else if (use == PageUse::Overflow && at >= 4 && end == g.usable && end - at >= 4) {
        // The page's first four bytes name the next page of its live chain.
        uint8_t next[4];
        if (context.input.ReadAt(pageStart, next, sizeof next) != static_cast<int64_t>(sizeof next))
            return ImageOutcome::Next;
        cursor.Start(offset, end - at, Get32(next), UINT64_MAX);
        note = "found by the search inside a live value: read along its chain";
    } else if (end - at < 4) {
        // Its four bytes run past the page's end, where nothing of the
        // database leads on: no header the page holds.
        return ImageOutcome::Next;
    } else {
        cursor.Start(offset, end - at, 0, end - at);
        note = wxString::Format("found by the search where no chain of the database leads: only the bytes up "
                                "to the end of page %u",
                                number);
    }
    const bool live = use == PageUse::Overflow || use == PageUse::Btree;
    PieceImage image{cursor, !live, number, marker, &cursor.Broken(), note};
    return ExtractImage(context, offset, &image);
}

}  // namespace salvora
