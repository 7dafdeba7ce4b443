#pragma once
// The parts of the SQLite file format a database walk needs: the file header
// (page size, reserved bytes, page count, freelist), varints, record serial
// types and how much of a cell's payload stays on its page.

#include <cstddef>
#include <cstdint>
#include <wx/string.h>

#include "BeforeRun.h"
#include "InputSource.h"

namespace salvora {

/// The sixteen bytes every database file starts with.
inline constexpr char kSqliteMagic[] = "SQLite format 3";  // and its terminating zero
inline constexpr size_t kSqliteMagicLength = 16;

/// True when the first bytes are the database header's magic.
bool HasSqliteMagic(const uint8_t* p, size_t n);
/// Where a database's pages lie and how much of each the format uses.
struct SqliteGeometry {
    uint32_t pageSize = 0;
    uint32_t reserved = 0;      ///< bytes at the end of every page the format does not use
    uint32_t usable = 0;        ///< pageSize - reserved
    uint32_t pageCount = 0;     ///< pages the walk visits: 1..pageCount
    uint32_t freelistTrunk = 0; ///< first freelist trunk page, 0 when none
    uint32_t freelistPages = 0; ///< pages the header says are on the freelist

    int64_t OffsetOf(uint32_t page) const { return static_cast<int64_t>(page - 1) * pageSize; }
    bool InRange(uint64_t page) const { return page >= 1 && page <= pageCount; }
};

/// Reads the header. False with the reason in problem when the header is not
/// usable (bad page size or reserved bytes, a file shorter than one page);
/// note tells of a header that lies about the page count (the file decides).
bool ReadSqliteGeometry(InputSource& input, int64_t inputLength, SqliteGeometry& geometry, wxString& problem,
                        wxString& note);

/// Reads a varint of at most nine bytes from [p, end); returns its length,
/// or 0 when it runs past end.
int ReadVarint(const uint8_t* p, const uint8_t* end, uint64_t& value);

/// The length of a value of this serial type; false for the reserved types.
bool SerialTypeLength(uint64_t type, uint64_t& length);
/// True for a BLOB serial type (even, 12 and up).
inline bool IsBlobType(uint64_t type) { return type >= 12 && type % 2 == 0; }

/// How many bytes of a payload of length total stay in a table leaf cell on
/// a page of `usable` bytes; the rest goes to the overflow chain.
uint64_t TableLeafLocalBytes(uint64_t total, uint32_t usable);

/// Big-endian readers.
inline uint32_t Get16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
inline uint32_t Get32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace salvora
