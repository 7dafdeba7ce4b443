#pragma once
// The first walk over a database: which page is what. The schema (page 1)
// names the roots of every table and index; their B-trees are walked, every
// live row's overflow chain is followed and the freelist is read, so that a
// later walk knows which pages are live and which hold deleted space.
// Damage ends that part of the walk with a problem and the walk goes on.

#include <cstdint>
#include <functional>
#include <vector>
#include <wx/string.h>

#include "SqliteChain.h"
#include "SqliteFormat.h"

namespace salvora {

/// Problems met on a walk, logged as warnings (and so in the report) up to
/// a bound, so that a hostile file cannot flood the log.
class WalkProblems {
public:
    void Add(const wxString& problem);
    int Count() const { return count; }

private:
    int count = 0;
};

struct SqliteLayout {
    SqliteGeometry geometry;
    PageMap map;
    std::vector<uint32_t> tableLeaves;  ///< live table leaf pages, in tree order
    std::vector<uint32_t> tablePages;   ///< every live table B-tree page (leaves and interior pages)
    std::vector<uint32_t> freePages;    ///< freelist trunk and leaf pages, in list order
};

/// Walks the trees and the freelist. False when the header is not usable
/// (the reason is a problem); cancelled() is asked now and then and true
/// ends the walk.
bool ReadSqliteLayout(InputSource& input, int64_t inputLength, SqliteLayout& layout, WalkProblems& problems,
                      const std::function<bool()>& cancelled);

/// Reads page n (pageSize bytes) into buffer; false when the input is short.
bool ReadPage(InputSource& input, const SqliteGeometry& geometry, uint32_t page, std::vector<uint8_t>& buffer);

}  // namespace salvora
