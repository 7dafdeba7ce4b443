#pragma once
// The database part of a run (database mode): every JPEG held in a BLOB of
// a live row, reassembled from its overflow chain, then every JPEG header in
// deleted space (freeblocks and unallocated bytes of table leaf pages,
// freelist pages), reassembled as far as its freed chain survives. Each goes
// down the same road as any other image; the ordinary search runs after it.

#include <cstdint>
#include <unordered_set>

#include "ImageExtractor.h"

namespace salvora {

struct RunContext;

/// Runs the database walk when the input starts with the database header.
/// handled receives the input offset of every header the walk handed to the
/// extraction, so the ordinary search can pass over them. Next: go on with
/// the search; StopRun: the run must stop (or was cancelled: see counters).
ImageOutcome ExtractFromDatabase(RunContext& context, std::unordered_set<int64_t>& handled);

}  // namespace salvora
