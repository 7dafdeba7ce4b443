#pragma once
// Driving the engine in process: an in-memory input that can fail, hooks
// that record what the run reports, and one run over a file on disk.

#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "Bytes.h"
#include "ExtractionRun.h"
#include "InputSource.h"
#include "RunHooks.h"
#include "WxPrint.h"

namespace salvora {

/// Input held in memory; reads at or beyond failAt (up to the end of the
/// data), and reads inside any of the bad ranges, fail like a damaged medium:
/// a read over one hands out the bytes before it, and the next read fails.
class MemorySource : public InputSource {
public:
    explicit MemorySource(Bytes data_, int64_t failAt_ = -1, std::vector<MediaRange> bad_ = {})
        : data(std::move(data_)), failAt(failAt_), bad(std::move(bad_)) {}
    int64_t ReadAt(int64_t offset, void* buffer, size_t n) override;
    Bytes data;
    int64_t failAt;
    std::vector<MediaRange> bad;
    int reads = 0;
    int64_t bytesRead = 0;
};

/// Records every progress position and, in order, each image started
/// ("started <offset> <name>") and done ("done <offset>"); cancels after a
/// number of questions.
class RecordingHooks : public RunHooks {
public:
    void ReportProgress(int64_t position) override { positions.push_back(position); }
    bool IsCancelled() override { return ++asked > cancelAfter && cancelAfter >= 0; }
    void ImageStarted(int64_t offset, const wxString& name) override
    {
        images.push_back(wxString::Format("started %lld %s", static_cast<long long>(offset), name));
    }
    void ImageDone(const ImageRecord& record) override
    {
        images.push_back(wxString::Format("done %lld", static_cast<long long>(record.headerOffset)));
        records.push_back(record);
    }
    std::vector<int64_t> positions;
    std::vector<wxString> images;
    std::vector<ImageRecord> records;
    int cancelAfter = -1;
    int asked = 0;
};

/// One run over a file on disk, with output base folder/"out".
struct RunResult {
    wxString summary;
    ExtractionCounters counters;
    std::vector<int64_t> progress;
    std::vector<ImageRecord> records;  ///< what became of each header, in order
};
RunResult RunOnFile(const wxString& input, const wxString& outputBase, ExtractionSettings settings);

}  // namespace salvora
