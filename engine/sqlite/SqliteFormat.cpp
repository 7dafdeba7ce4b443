#include "SqliteFormat.h"

#include <cstdio>
#include <cstring>

namespace salvora {

bool HasSqliteMagic(const uint8_t* p, size_t n)
{
    return n >= kSqliteMagicLength && std::memcmp(p, kSqliteMagic, kSqliteMagicLength) == 0;
}

bool FileStartsWithSqliteHeader(const wxString& path)
{
    // Only a regular file is looked at: reading a FIFO would take bytes the
    // run needs (or wait for a writer), and a device is no database file.
    if (KindOfPath(path) != PathKind::RegularFile)
        return false;
    FILE* f = std::fopen(path.fn_str(), "rb");
    if (!f)
        return false;
    uint8_t head[kSqliteMagicLength];
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return HasSqliteMagic(head, got);
}

bool ReadSqliteGeometry(InputSource& input, int64_t inputLength, SqliteGeometry& g, wxString& problem,
                        wxString& note)
{
    uint8_t h[100];
    if (input.ReadAt(0, h, sizeof h) != static_cast<int64_t>(sizeof h) || !HasSqliteMagic(h, sizeof h)) {
        problem = "the database header cannot be read";
        return false;
    }
    const uint32_t rawSize = Get16(h + 16);
    // 65536 does not fit the two bytes: it is written as 1.
    const uint32_t pageSize = rawSize == 1 ? 65536 : rawSize;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) {
        problem = wxString::Format("the page size %u is not a power of two from 512 to 65536", rawSize);
        return false;
    }
    const uint32_t reserved = h[20];
    // The format needs at least 480 usable bytes per page.
    if (pageSize - reserved < 480) {
        problem = wxString::Format("%u reserved bytes leave fewer than 480 usable bytes of a %u-byte page", reserved,
                                   pageSize);
        return false;
    }
    const int64_t filePages64 = inputLength / pageSize;
    if (filePages64 < 1) {
        problem = "the file is shorter than one page";
        return false;
    }
    // Page numbers are 32 bits: a larger file holds pages no pointer can name.
    const uint32_t filePages = filePages64 > UINT32_MAX - 1 ? UINT32_MAX - 1 : static_cast<uint32_t>(filePages64);
    uint32_t count = filePages;
    // The count in the header is only trusted when the change counter it was
    // written with is still the current one (older writers left it stale).
    const uint32_t headerCount = Get32(h + 28);
    if (headerCount != 0 && Get32(h + 92) == Get32(h + 24)) {
        if (headerCount > filePages)
            note = wxString::Format("the header says %u pages, the file holds %u: the file decides", headerCount,
                                    filePages);
        else
            count = headerCount;
    }
    g.pageSize = pageSize;
    g.reserved = reserved;
    g.usable = pageSize - reserved;
    g.pageCount = count;
    g.freelistTrunk = Get32(h + 32);
    g.freelistPages = Get32(h + 36);
    return true;
}

int ReadVarint(const uint8_t* p, const uint8_t* end, uint64_t& value)
{
    value = 0;
    for (int i = 0; i < 9; ++i) {
        if (p + i >= end)
            return 0;
        if (i == 8) {
            // The ninth byte gives all eight bits.
            value = (value << 8) | p[i];
            return 9;
        }
        value = (value << 7) | (p[i] & 0x7F);
        if ((p[i] & 0x80) == 0)
            return i + 1;
    }
    return 0;
}

bool SerialTypeLength(uint64_t type, uint64_t& length)
{
    static const uint8_t kFixed[12] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, 0, 0};
    if (type == 10 || type == 11)
        return false;
    length = type < 12 ? kFixed[type] : (type - 12) / 2;
    return true;
}

uint64_t TableLeafLocalBytes(uint64_t total, uint32_t usable)
{
    const uint64_t u = usable;
    const uint64_t maxLocal = u - 35;
    if (total <= maxLocal)
        return total;
    const uint64_t minLocal = ((u - 12) * 32 / 255) - 23;
    const uint64_t k = minLocal + ((total - minLocal) % (u - 4));
    return k <= maxLocal ? k : minLocal;
}

}  // namespace salvora
