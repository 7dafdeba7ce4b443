/*
 * Serves reads from memory with chosen places failing, and bundles what one extraction over a file
 * returns and reports to its hooks.
 */
#include "EngineRun.h"

#include <algorithm>
#include <cstring>

namespace salvora {

int64_t MemorySource::ReadAt(int64_t offset, void* buffer, size_t n)
{
    ++reads;
    const int64_t size = static_cast<int64_t>(data.size());
    if (offset >= size)
        return offset < 0 ? -1 : 0;  // beyond the end, the medium ends
    if (offset < 0 || (failAt >= 0 && offset >= failAt))
        return -1;
    // The end is cut back to the nearest obstacle. With 100 bytes of data and a bad range at 40, a
    // read of 50 at offset 10 returns 30 bytes, and the next one, at 40, returns -1.
    int64_t end = std::min<int64_t>(size, offset + static_cast<int64_t>(n));
    if (failAt >= 0)
        end = std::min(end, failAt);  // bytes before the damage are still read
    for (const MediaRange& range : bad) {
        if (offset >= range.offset && offset < range.offset + range.length)
            return -1;
        if (range.offset > offset)
            end = std::min(end, range.offset);
    }
    // The cuts above all lie beyond offset, so only a request for no bytes ends here.
    if (offset >= end)
        return 0;
    std::memcpy(buffer, data.data() + offset, static_cast<size_t>(end - offset));
    bytesRead += end - offset;
    return end - offset;
}

RunResult RunOnFile(const wxString& input, const wxString& outputBase, ExtractionSettings settings)
{
    settings.inputPath = input;
    settings.outputPath = outputBase + ".jpg";
    RecordingHooks hooks;
    RunResult result;
    result.summary = RunExtraction(settings, result.counters, outputBase, hooks);
    result.progress = hooks.positions;
    result.records = hooks.records;
    return result;
}

}  // namespace salvora
