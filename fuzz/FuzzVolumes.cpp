// libFuzzer target over the volumes room's glue: the fuzz bytes are a disk
// image read through an InputSource that fails one stretch of it (so the
// library also meets sectors read as zeros). Partition tables and file
// systems the library accepts are walked for their free blocks and their
// block-to-file map; besides the sanitizers' findings it checks:
//   - the free-space ranges are in order, do not overlap, lie inside the
//     input and have a step of at least 1;
//   - a record placed over the whole input names only stretches inside it,
//     each of a length above 0;
//   - the walk ends (libFuzzer's -timeout) within bounded memory (-rss_limit_mb).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "VolumeMap.h"

using namespace salvora;

namespace {

class MemoryInput : public InputSource {
public:
    MemoryInput(const uint8_t* data_, size_t size_) : data(data_), size(size_) {}
    int64_t ReadAt(int64_t offset, void* buffer, size_t n) override
    {
        if (offset < 0 || static_cast<size_t>(offset) >= size)
            return -1;
        // The sectors 64 to 71 cannot be read.
        const size_t from = static_cast<size_t>(offset);
        if (from >= 64 * 512 && from < 72 * 512)
            return -1;
        size_t take = std::min(n, size - from);
        if (from < 64 * 512 && from + take > 64 * 512)
            take = 64 * 512 - from;
        std::memcpy(buffer, data + from, take);
        return static_cast<int64_t>(take);
    }

private:
    const uint8_t* data;
    size_t size;
};

void Check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    MemoryInput input(data, size);
    const VolumeMap map(input, static_cast<int64_t>(size), true, false);
    int64_t last = 0;
    for (const SearchRange& range : map.FreeSpace()) {
        Check(range.start >= last, "free-space ranges in order without overlaps");
        Check(range.start < range.end && range.end <= static_cast<int64_t>(size), "free-space range inside the input");
        Check(range.step >= 1, "free-space step at least 1");
        last = range.end;
    }
    ImageRecord record;
    record.runs.push_back(ByteRun{0, size, 0});
    map.Place(record);
    for (const BlockUse& use : record.blocks) {
        Check(use.inputOffset >= 0 && use.length > 0, "placed stretch of a length above 0");
        Check(use.inputOffset + static_cast<int64_t>(use.length) <= static_cast<int64_t>(size),
              "placed stretch inside the input");
    }
    (void)VolumeTableText(map.Layout());
    return 0;
}
