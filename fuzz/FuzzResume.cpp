// libFuzzer target over the two readers of a run's report: the fuzz bytes
// are the report, read back as --resume reads it, against a fixed input of
// its own (1 MiB of zeros, whose fingerprint the seeds carry), and as the
// desktop's Open report reads its records. Besides the sanitizers' findings
// it checks what must hold for any report:
//   - reading ends (libFuzzer's -timeout catches a hang) and never changes
//     the report;
//   - a report taken gives a position inside the input, tallies that agree
//     (complete <= files <= headers) and a cut inside the report;
//   - the records reader hands on as many records as it says it read, and
//     gives a reason whenever it refuses.
// The seeds (fuzz/corpus-resume) are reports of real runs made to fit that
// input by fuzz/make_resume_corpus.sh.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BeforeRun.h"
#include "ExtractionSettings.h"
#include "FuzzSupport.h"
#include "InputSource.h"
#include "ReportRecords.h"

using namespace salvora;
using namespace salvora::fuzz;

namespace {

constexpr int64_t kInputLength = 1 << 20;

// The input the reports were written for: zeros.
class ZeroInput : public InputSource {
public:
    int64_t ReadAt(int64_t offset, void* buffer, size_t n) override
    {
        if (offset < 0)
            return -1;
        if (offset >= kInputLength)
            return 0;
        const size_t got = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), kInputLength - offset));
        std::memset(buffer, 0, got);
        return static_cast<int64_t>(got);
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzing(argc, argv, "salvora-fuzz-resume");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string report = Folder() + "/report.xml";
    WriteAll(report, data, size);
    ExtractionSettings settings;
    settings.inputPath = "/tmp/salvora-resume-seed/input.bin";
    settings.outputPath = "/tmp/salvora-resume-seed/out.jpg";
    settings.reportPath = report;
    ZeroInput input;
    ResumePoint point;
    const bool taken = ReadResumePoint(report, settings, input, kInputLength, point);
    if (ReadAll(report) != std::vector<uint8_t>(data, data + size))
        Broken("the report was changed while it was judged");
    int64_t handed = 0;
    ReportSummary summary;
    wxString why;
    const bool read = ReadReportRecords(report, [&handed](const ImageRecord&) { ++handed; }, summary, why);
    if (handed != summary.records)
        Broken("records handed on and counted differ", std::to_string(handed));
    if (read == !why.empty())
        Broken("a refusal without a reason, or a reason with a reading");
    if (!taken)
        return 0;
    if (!point.active || point.position < 0 || point.position > kInputLength)
        Broken("position outside the input", std::to_string(point.position));
    if (point.headersFound < 0 || point.filesExtracted > point.headersFound ||
        point.completeFiles > point.filesExtracted || point.completeFiles < 0 || point.filtered < 0)
        Broken("tallies that disagree");
    if (point.reportLength <= 0 || point.reportLength > static_cast<int64_t>(size))
        Broken("a cut outside the report", std::to_string(point.reportLength));
    return 0;
}
