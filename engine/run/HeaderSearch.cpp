#include "HeaderSearch.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <wx/log.h>

#include "ImageExtractor.h"
#include "RunContext.h"

namespace salvora {

namespace {
constexpr size_t kBlock = kSearchBlock;
constexpr size_t kPattern = 4;
}

bool MatchesHeader(const uint8_t* p, HeaderType type)
{
    if (p[0] != 0xFF || p[1] != 0xD8 || p[2] != 0xFF)
        return false;
    const uint8_t marker = p[3];
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xFF)
        return false;
    if (type == HeaderType::JFIF)
        return marker == 0xE0;
    if (type == HeaderType::EXIF)
        return marker == 0xE1;
    return true;
}

int64_t FindHeader(const uint8_t* p, size_t limit, HeaderType type)
{
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen offsets at a time: an offset is a candidate when its byte is
    // FF and the next one D8. Random data has an FF every 256 bytes but an
    // FF D8 pair only every 64 KiB, so candidates are rare. The loads read
    // up to p[i + 16], within the limit + 3 bytes the caller guarantees.
    const __m128i ff = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i d8 = _mm_set1_epi8(static_cast<char>(0xD8));
    for (; i + 16 <= limit; i += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, ff), _mm_cmpeq_epi8(second, d8))));
        while (mask != 0) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
            if (MatchesHeader(p + at, type))
                return static_cast<int64_t>(at);
            mask &= mask - 1;
        }
    }
#endif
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

namespace {

// The search of a free-space run: only inside its stretches, and in a
// stretch with a step only at start + k * step. The image a header starts
// is read on wherever its bytes go.
void SearchHeaderInRanges(RunContext& context, int64_t& position)
{
    const std::vector<SearchRange>& ranges = *context.searchRanges;
    auto range = std::upper_bound(ranges.begin(), ranges.end(), position,
                                  [](int64_t at, const SearchRange& r) { return at < r.end; });
    for (; range != ranges.end(); ++range) {
        const int64_t step = range->step > 1 ? range->step : 1;
        int64_t block = std::max(position, range->start);
        if (step > 1)
            block = range->start + (block - range->start + step - 1) / step * step;
        while (block < range->end) {
            context.hooks.ReportProgress(block);
            if (!context.pendingRecords.empty())
                PublishRecords(context, false);
            const uint8_t* data;
            const size_t n = context.window.View(context.input, block, kBlock, data);
            const size_t limit = static_cast<size_t>(std::min<int64_t>(n > kPattern ? n - kPattern : 0,
                                                                       range->end - block));
            if (step == 1) {
                const int64_t i = FindHeader(data, limit, context.settings.headerType);
                if (i >= 0) {
                    position = block + i;
                    return;
                }
            } else {
                for (size_t i = 0; i < limit; i += static_cast<size_t>(step))
                    if (MatchesHeader(data + i, context.settings.headerType)) {
                        position = block + static_cast<int64_t>(i);
                        return;
                    }
            }
            int64_t next = block + (step == 1 ? static_cast<int64_t>(kBlock - kPattern)
                                              : std::max<int64_t>(step, (kBlock - kPattern) / step * step));
            if (n < kBlock && block + static_cast<int64_t>(n) < range->end) {
                // The end of the input, or an unreadable stretch.
                const int64_t stopped = block + static_cast<int64_t>(n);
                const int64_t readable = context.input.ReadableFrom(stopped);
                if (readable <= stopped) {
                    position = -1;
                    return;
                }
                next = step == 1 ? readable : range->start + (readable - range->start + step - 1) / step * step;
            }
            if (context.hooks.IsCancelled()) {
                position = -1;
                return;
            }
            block = next;
        }
    }
    position = -1;
}

}  // namespace

void SearchHeader(RunContext& context, int64_t& position, int64_t limit)
{
    if (context.searchRanges) {
        SearchHeaderInRanges(context, position);
        return;
    }
    int64_t block = position;
    for (;;) {
        if (block >= limit) {
            position = -1;
            return;
        }
        if (block < 0) {
            wxLogError("Seek Error on file:\n%s", context.settings.inputPath);
            position = -1;
            return;
        }
        context.hooks.ReportProgress(block);
        // Records of images behind us go out as their digests come in, so a
        // reader of the report follows the run.
        if (!context.pendingRecords.empty())
            PublishRecords(context, false);
        const uint8_t* data;
        const size_t n = context.window.View(context.input, block, kBlock, data);
        // An offset is tested only when at least one byte follows its four.
        if (n > kPattern) {
            const int64_t i = FindHeader(data, n - kPattern, context.settings.headerType);
            if (i >= 0) {
                position = block + i < limit ? block + i : -1;
                return;
            }
        }
        int64_t next = block + static_cast<int64_t>(kBlock - kPattern);
        if (n < kBlock) {
            // A short block is the end of the input, or an unreadable
            // stretch (a bad sector): the search goes on after it.
            const int64_t stopped = block + static_cast<int64_t>(n);
            next = context.input.ReadableFrom(stopped);
            if (next <= stopped) {
                position = -1;
                return;
            }
        }
        if (context.hooks.IsCancelled()) {
            position = -1;
            return;
        }
        block = next;
    }
}

}  // namespace salvora
