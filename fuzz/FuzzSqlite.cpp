// libFuzzer target over database mode: the first byte chooses the header
// type and complete-only, the rest is the database file. Every input is made
// to start with the database header's magic, so every run walks the pages.
// With a report the run hands every image's byte runs to the hooks; besides
// the sanitizers' findings it checks:
//   - every kept output starts with FF D8 and is exactly its byte runs read
//     from the input in order (a database image as well as a plain one);
//   - every byte run lies inside the input;
//   - files written <= headers found;
//   - the run ends (libFuzzer's -timeout) within bounded memory (-rss_limit_mb).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <wx/init.h>
#include <wx/log.h>

#include "ExtractionRun.h"
#include "FuzzSupport.h"
#include "SqliteFormat.h"

using namespace salvora;
using namespace salvora::fuzz;

namespace {

class Hooks : public RunHooks {
public:
    explicit Hooks(const std::vector<uint8_t>& input_) : input(input_) {}
    void ReportProgress(int64_t) override {}
    void ImageDone(const ImageRecord& record) override
    {
        std::vector<uint8_t> rebuilt;
        for (const ByteRun& run : record.runs) {
            if (run.inputOffset < 0 || static_cast<uint64_t>(run.inputOffset) + run.length > input.size())
                Broken("a byte run lies outside the input");
            rebuilt.insert(rebuilt.end(), input.begin() + run.inputOffset,
                           input.begin() + run.inputOffset + static_cast<int64_t>(run.length));
        }
        if (record.fate != ImageFate::Kept)
            return;
        const std::vector<uint8_t> out = ReadAll(record.name.ToStdString());
        if (out.size() < 2 || out[0] != 0xFF || out[1] != 0xD8)
            Broken("output does not start with FF D8", record.name.ToStdString());
        if (out != rebuilt)
            Broken("output differs from its byte runs", record.name.ToStdString());
    }

private:
    const std::vector<uint8_t>& input;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzing(argc, argv, "salvora-fuzz-sqlite");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 + kSqliteMagicLength)
        return 0;
    ExtractionSettings settings;
    settings.headerType = static_cast<HeaderType>(data[0] & 3);
    settings.completeOnly = data[0] & 4;
    settings.sqlite = true;
    std::vector<uint8_t> input(data + 1, data + size);
    std::memcpy(input.data(), kSqliteMagic, kSqliteMagicLength);

    ClearFolder();
    settings.inputPath = Folder() + "/input.db";
    settings.outputPath = Folder() + "/out.jpg";
    settings.reportPath = Folder() + "/report.xml";
    const wxString outputBase = Folder() + "/out";
    FILE* f = std::fopen(settings.inputPath.fn_str(), "wb");
    if (!f || std::fwrite(input.data(), 1, input.size(), f) != input.size())
        Broken("cannot write the input");
    std::fclose(f);

    ExtractionCounters counters;
    Hooks hooks(input);
    const wxString summary = RunExtraction(settings, counters, outputBase, hooks);
    if (summary.empty())
        Broken("no summary");
    if (counters.filesExtracted > counters.headersFound)
        Broken("more files than headers");
    return 0;
}
