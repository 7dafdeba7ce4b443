/*
 * Turns raw page bytes into page headers, table leaf cells and lists of record values. A caller
 * parses the page header first, takes cell offsets from its pointer array, parses a cell, and then
 * reads the record header through a cursor over that cell's payload. Sizes and offsets from the
 * file are compared with the usable page or the payload, and a failure comes back as false, in
 * most cases with a reason.
 */
#include "SqlitePage.h"

#include <algorithm>

namespace salvora {

namespace {
// No real record header comes near this; a larger one is damage.
constexpr uint64_t kMaxRecordHeader = 1u << 16;
}

bool ParseBtreePage(const uint8_t* page, uint32_t pageNumber, const SqliteGeometry& g, BtreePage& bp, wxString& why)
{
    bp = BtreePage();
    bp.headerStart = pageNumber == 1 ? 100 : 0;
    const uint8_t* h = page + bp.headerStart;
    bp.type = h[0];
    if (bp.type != kInteriorIndex && bp.type != kInteriorTable && bp.type != kLeafIndex && bp.type != kLeafTable) {
        why = wxString::Format("page %u is not a B-tree page (type %u)", pageNumber, bp.type);
        return false;
    }
    bp.headerSize = bp.IsLeaf() ? 8 : 12;
    bp.firstFreeblock = Get16(h + 1);
    bp.cells = Get16(h + 3);
    bp.contentStart = Get16(h + 5);
    // An offset of 65536 does not fit two bytes and is stored as 0.
    if (bp.contentStart == 0)
        bp.contentStart = 65536;
    if (!bp.IsLeaf())
        bp.rightChild = Get32(h + 8);
    // A 4096-byte leaf page without reserved bytes has room for (4096 - 8) / 2 = 2044 pointers,
    // and page 1 for 1994 because of the file header. The pointers' targets are not checked here.
    if (bp.PointersEnd() > g.usable) {
        why = wxString::Format("page %u lists %u cells, more than the page holds", pageNumber, bp.cells);
        return false;
    }
    return true;
}

bool ParseTableLeafCell(const uint8_t* page, uint32_t offset, const SqliteGeometry& g, LeafCell& cell, wxString& why)
{
    const uint8_t* end = page + g.usable;
    if (offset >= g.usable) {
        why = wxString::Format("a cell at %u lies past the usable end %u", offset, g.usable);
        return false;
    }
    const uint8_t* p = page + offset;
    uint64_t rowid;
    const int n1 = ReadVarint(p, end, cell.payload);
    const int n2 = n1 ? ReadVarint(p + n1, end, rowid) : 0;
    if (!n1 || !n2) {
        why = wxString::Format("the cell at %u runs past the page", offset);
        return false;
    }
    cell.rowid = static_cast<int64_t>(rowid);
    cell.localStart = offset + static_cast<uint32_t>(n1 + n2);
    // With 4096 usable bytes, a payload of 5000 keeps 489 + (5000 - 489) % 4092 = 908 bytes here;
    // the other 4092 exactly fill one overflow page after its four-byte link.
    cell.local = TableLeafLocalBytes(cell.payload, g.usable);
    // A payload that spills is followed by the four-byte number of its first overflow page, which
    // must fit on the page as well.
    const uint64_t tail = cell.local < cell.payload ? 4 : 0;
    if (cell.localStart + cell.local + tail > g.usable) {
        why = wxString::Format("the cell at %u claims %llu payload bytes, more than the page holds", offset,
                               static_cast<unsigned long long>(cell.payload));
        return false;
    }
    cell.firstOverflow = tail ? Get32(page + cell.localStart + cell.local) : 0;
    return true;
}

bool ParseRecordHeader(const uint8_t* p, const uint8_t* end, uint64_t headerSize, size_t sizeLength,
                       std::vector<RecordColumn>& columns)
{
    columns.clear();
    // Checked before any pointer is formed from the sizes: a forged size may
    // point anywhere.
    if (headerSize < sizeLength || headerSize > static_cast<uint64_t>(end - p))
        return false;
    const uint8_t* q = p + sizeLength;
    const uint8_t* stop = p + headerSize;
    // Values follow the header in the order of their types. The header 03 01 17 gives a one-byte
    // value at offset 3 and, as (23 - 12) / 2 = 5, a five-byte text at offset 4.
    uint64_t offset = headerSize;
    while (q < stop) {
        uint64_t type, length;
        // Bounded by stop, so a varint cut off by the header's end fails and does not run on into
        // the values.
        const int n = ReadVarint(q, stop, type);
        if (!n || !SerialTypeLength(type, length))
            return false;
        q += n;
        columns.push_back(RecordColumn{type, offset, length});
        offset += length;
    }
    return true;
}

bool ReadRecordColumns(PayloadCursor& cursor, uint64_t payload, std::vector<RecordColumn>& columns,
                       std::vector<uint8_t>& scratch, wxString& why)
{
    columns.clear();
    if (payload == 0)
        return true;
    uint8_t first[9];
    const size_t firstLength = static_cast<size_t>(std::min<uint64_t>(9, payload));
    // The size is read through a fork so that cursor stays at the payload's start and can then
    // read the header whole, size included.
    PayloadCursor peek = cursor.Fork();
    if (!peek.Read(first, firstLength)) {
        why = "the record header cannot be read: " + peek.Broken();
        return false;
    }
    uint64_t headerSize;
    const int n = ReadVarint(first, first + firstLength, headerSize);
    // The size counts its own varint, so it cannot be less than n. The upper bounds hold before
    // scratch is sized by it.
    if (!n || headerSize < static_cast<uint64_t>(n) || headerSize > payload || headerSize > kMaxRecordHeader) {
        why = "the record header's size is not usable";
        return false;
    }
    scratch.resize(static_cast<size_t>(headerSize));
    if (!cursor.Read(scratch.data(), scratch.size())) {
        why = "the record header cannot be read: " + cursor.Broken();
        return false;
    }
    if (!ParseRecordHeader(scratch.data(), scratch.data() + scratch.size(), headerSize, static_cast<size_t>(n),
                           columns)) {
        why = "the record header is broken";
        return false;
    }
    // Values past the payload's end are damage: the record ends before them.
    while (!columns.empty() && columns.back().offset + columns.back().length > payload)
        columns.pop_back();
    return true;
}

}  // namespace salvora
