/*
 * Finds the next JPEG header at or after a position by viewing the input in overlapping blocks.
 * SearchHeader fetches each block and turns a hit into an input offset, while FindHeader jumps
 * from one FF byte to the next and lets MatchesHeader test the four bytes there. A result of -1
 * covers a negative start, a cancelled run and an input without a further header.
 */
#include "HeaderSearch.h"

#include <cstring>
#include <wx/log.h>

#include "RunContext.h"

namespace {
constexpr size_t kBlock = 4096;
constexpr size_t kPattern = 4;
}

bool MatchesHeader(const uint8_t* p, HeaderType type)
{
    if (p[0] != 0xFF || p[1] != 0xD8 || p[2] != 0xFF)
        return false;
    const uint8_t marker = p[3];
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xFF)
        return false;
    if (type == JFIF)
        return marker == 0xE0;
    if (type == EXIF)
        return marker == 0xE1;
    return true;
}

// Only offsets below limit are tested, but a test reads up to three bytes further, so p must hold
// limit + 3 bytes.
int64_t FindHeader(const uint8_t* p, size_t limit, HeaderType type)
{
    size_t i = 0;
    while (i < limit) {
        const void* hit = std::memchr(p + i, 0xFF, limit - i);
        if (!hit)
            return -1;
        i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - p);
        if (MatchesHeader(p + i, type))
            return static_cast<int64_t>(i);
        ++i;
    }
    return -1;
}

void SearchHeader(RunContext& context, int64_t& position)
{
    int64_t block = position;
    for (;;) {
        if (block < 0) {
            wxLogError("Seek Error on file:\n%s", context.settings.inputPath);
            position = -1;
            return;
        }
        context.hooks.ReportProgress(block);
        const uint8_t* data;
        const size_t n = context.window.View(context.input, block, kBlock, data);
        // An offset is tested only when at least one byte follows its four.
        if (n > kPattern) {
            const int64_t i = FindHeader(data, n - kPattern, context.settings.headerType);
            if (i >= 0) {
                position = block + i;
                return;
            }
        }
        if (n < kBlock) {  // a short block is the end of the input
            position = -1;
            return;
        }
        if (context.hooks.IsCancelled()) {
            position = -1;
            return;
        }
        // A full block tests offsets 0 to 4091, so the next one starts at 4092: a header across
        // the boundary is still seen whole.
        block += static_cast<int64_t>(kBlock - kPattern);
    }
}
