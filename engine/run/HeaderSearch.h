#pragma once
// Finding JPEG headers (FF D8 FF and a fourth byte that fits the header type)
// at their physical file offsets.

#include <cstddef>
#include <cstdint>

#include "ExtractionSettings.h"

namespace salvora {

struct RunContext;

/// The bytes the search looks at in one step.
constexpr size_t kSearchBlock = 4096;

/// True when the four bytes at p form a header of the given type.
bool MatchesHeader(const uint8_t* p, HeaderType type);

/// Offset of the first header among offsets [0, limit) of p, or -1. The four
/// bytes of each tested offset must be readable: p holds at least limit + 3 bytes.
int64_t FindHeader(const uint8_t* p, size_t limit, HeaderType type);

/// Moves position to the next header at or after it, or to -1 when there is
/// none, the input ends, or the run is cancelled. Reports progress once per
/// 4096-byte block (blocks overlap by four bytes so no offset is missed).
/// With a limit, a header at or after it counts as none (and the search
/// reads no block that starts there).
void SearchHeader(RunContext& context, int64_t& position, int64_t limit = INT64_MAX);

}  // namespace salvora
