#pragma once
// The database part of a run (database mode): every JPEG held in a BLOB of
// a live row, reassembled from its overflow chain, then every JPEG header in
// deleted space (freeblocks and unallocated bytes of table leaf pages,
// freelist pages), reassembled as far as its freed chain survives. Each goes
// down the same road as any other image; the ordinary search runs after it.

#include <cstdint>
#include <unordered_set>

#include "ImageExtractor.h"
#include "SqliteLayout.h"

namespace salvora {

struct RunContext;

/// What the database walk learnt of the pages, for the headers the ordinary
/// search finds on them afterwards.
struct DatabasePages {
    SqliteLayout layout;
    bool known = false;  ///< the walk read the database's layout

    /// True when offset lies on one of the database's pages.
    bool Holds(int64_t offset) const
    {
        return known && offset >= 0 &&
               offset < static_cast<int64_t>(layout.geometry.pageCount) * layout.geometry.pageSize;
    }
};

/// Runs the database walk when the input starts with the database header.
/// handled receives the input offset of every header the walk handed to the
/// extraction, so the ordinary search can pass over them; pages what the
/// walk learnt of the pages. Next: go on with the search; StopRun: the run
/// must stop (or was cancelled: see counters).
ImageOutcome ExtractFromDatabase(RunContext& context, std::unordered_set<int64_t>& handled, DatabasePages& pages);

/// A header the ordinary search found on a page of the database (pages.Holds):
/// its image goes on only as far as the database vouches for its bytes. On
/// an overflow page of a live chain it follows that chain; anywhere else it
/// ends with the page. The record says which.
ImageOutcome ExtractFoundOnDatabasePage(RunContext& context, DatabasePages& pages, int64_t offset);

}  // namespace salvora
