#pragma once
// One B-tree page read from its bytes: the page header, the cell pointers,
// table leaf cells and the record header of a payload. Every offset is
// checked against the page's usable end before it is followed.

#include <cstdint>
#include <vector>
#include <wx/string.h>

#include "SqliteChain.h"
#include "SqliteFormat.h"

namespace salvora {

inline constexpr uint8_t kInteriorIndex = 0x02;
inline constexpr uint8_t kInteriorTable = 0x05;
inline constexpr uint8_t kLeafIndex = 0x0A;
inline constexpr uint8_t kLeafTable = 0x0D;

struct BtreePage {
    uint8_t type = 0;
    uint32_t headerStart = 0;   ///< 100 on page 1 (after the file header), else 0
    uint32_t headerSize = 0;    ///< 8 for leaves, 12 for interior pages
    uint32_t cells = 0;
    uint32_t firstFreeblock = 0;
    uint32_t contentStart = 0;  ///< where the cell content area begins
    uint32_t rightChild = 0;    ///< interior pages only

    bool IsLeaf() const { return type == kLeafIndex || type == kLeafTable; }
    bool IsTable() const { return type == kInteriorTable || type == kLeafTable; }
    /// The first byte after the cell pointer array.
    uint32_t PointersEnd() const { return headerStart + headerSize + 2 * cells; }
};

/// Reads the page header; false with the reason when the page is not a
/// B-tree page or its cell pointer array runs past the usable end.
bool ParseBtreePage(const uint8_t* page, uint32_t pageNumber, const SqliteGeometry& geometry, BtreePage& out,
                    wxString& why);

/// The page offset of cell i (not checked).
inline uint32_t CellPointer(const uint8_t* page, const BtreePage& bp, uint32_t i)
{
    return Get16(page + bp.headerStart + bp.headerSize + 2 * i);
}

/// A table leaf cell: its payload's length, its local part and its chain.
struct LeafCell {
    uint64_t payload = 0;
    int64_t rowid = 0;
    uint32_t localStart = 0;   ///< page offset of the payload's first byte
    uint64_t local = 0;        ///< payload bytes on the page
    uint32_t firstOverflow = 0;
};

/// Reads the table leaf cell at offset; false with the reason when any part
/// of it lies outside the page's usable bytes.
bool ParseTableLeafCell(const uint8_t* page, uint32_t offset, const SqliteGeometry& geometry, LeafCell& cell,
                        wxString& why);

/// One value of a record: its serial type and where it lies in the payload.
struct RecordColumn {
    uint64_t type = 0;
    uint64_t offset = 0;
    uint64_t length = 0;
};

/// Reads a record header through the cursor (standing at the payload's
/// start) and lists its values; a value that would run past the payload
/// ends the list. False with the reason when the header itself is broken.
bool ReadRecordColumns(PayloadCursor& cursor, uint64_t payload, std::vector<RecordColumn>& columns,
                       std::vector<uint8_t>& scratch, wxString& why);

/// Lists the values of a record header that lies in [p, end) (a header held
/// in memory); false when it is not a well-formed header.
bool ParseRecordHeader(const uint8_t* p, const uint8_t* end, uint64_t headerSize, size_t sizeLength,
                       std::vector<RecordColumn>& columns);

}  // namespace salvora
