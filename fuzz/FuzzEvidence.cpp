// libFuzzer target over the evidence-container inputs: the fuzz bytes become
// an Expert Witness segment file (or two, or a split raw image) that is
// opened through OpenInput and read. libewf's parser is not ours; what this
// checks is our handling of whatever it makes of the bytes:
//   - opening never crashes, and refuses or gives a source with a length;
//   - a read inside the media gives exactly the bytes asked (damage is zeros,
//     not a failure), a read at the end gives 0, a read before 0 fails;
//   - the unreadable ranges are sorted, apart and inside the media;
//   - a small media is carved by a whole run that returns its summary; with
//     bit 2 of byte 0 set, also on two threads (a library handle each), with
//     the same summary and unreadable stretches.
//
// Byte 0 bits 0-1 pick the layout: 0 one file "case.E01"; 1 two segments
// "case.E01" and "case.E02" cut at the offset in bytes 1-2; 2 a split raw
// image "case.001"/"case.002" cut the same way; 3 one file "case.bin" (known
// by its signature alone). The rest is the file content.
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
#include "InputOpener.h"

using namespace salvora;
using namespace salvora::fuzz;

namespace {

constexpr size_t kHeaderBytes = 3;
constexpr int64_t kReadBound = 1 << 20;      // a forged media may claim terabytes: read only this much
constexpr int64_t kRunBound = 4 << 20;       // and carve only a media this small

// The messages of damaged inputs are expected by the thousand: kept out of
// libFuzzer's output.
void CheckRead(InputSource& source, int64_t length, int64_t offset, size_t n, bool container)
{
    static std::vector<uint8_t> buffer(1 << 16);
    const int64_t got = source.ReadAt(offset, buffer.data(), n);
    const int64_t expected = offset >= length ? 0 : std::min<int64_t>(static_cast<int64_t>(n), length - offset);
    if (got > static_cast<int64_t>(n))
        Broken("read more than asked", std::to_string(offset));
    if (container && got != expected)
        Broken("container read short or failed inside the media",
               std::to_string(offset) + ": " + std::to_string(got) + " of " + std::to_string(expected));
}

void CheckInput(OpenedInput& input)
{
    const int64_t length = input.length;
    if (length < 0)
        Broken("negative length");
    if (input.sourceFiles.empty() || input.sourceFiles.size() != input.sourceIdentities.size())
        Broken("source files not listed");
    InputSource& source = *input.source;
    const bool container = input.isEvidenceContainer;
    if (source.ReadAt(-1, nullptr, 0) != -1)
        Broken("read before the start did not fail");
    for (int64_t at = 0; at < std::min(length, kReadBound); at += 65536 - 7)
        CheckRead(source, length, at, 65536, container);
    for (int64_t back : {int64_t(1), int64_t(4096), int64_t(70000)})
        if (length >= back)
            CheckRead(source, length, length - back, 4096, container);
    CheckRead(source, length, length, 4096, container);

    int64_t previousEnd = -1;
    for (const MediaRange& range : source.UnreadableRanges()) {
        if (range.length <= 0 || range.offset <= previousEnd || range.offset + range.length > length)
            Broken("unreadable ranges out of order or outside the media",
                   std::to_string(range.offset) + "+" + std::to_string(range.length));
        previousEnd = range.offset + range.length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzing(argc, argv, "salvora-fuzz-ewf");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes)
        return 0;
    const int layout = data[0] & 3;
    const uint8_t* content = data + kHeaderBytes;
    const size_t contentSize = size - kHeaderBytes;
    const size_t cut = std::min(contentSize, static_cast<size_t>(data[1] | (data[2] << 8)));

    ClearFolder();
    static const char* const first[] = {"/case.E01", "/case.E01", "/case.001", "/case.bin"};
    static const char* const second[] = {nullptr, "/case.E02", "/case.002", nullptr};
    const std::string path = Folder() + first[layout];
    if (second[layout]) {
        WriteAll(path, content, cut);
        WriteAll(Folder() + second[layout], content + cut, contentSize - cut);
    } else {
        WriteAll(path, content, contentSize);
    }

    {
        OpenedInput input = OpenInput(path);
        if (input.source)
            CheckInput(input);
        if (!input.source || input.length > kRunBound)
            return 0;
    }
    ExtractionSettings settings;
    settings.inputPath = path;
    settings.outputPath = Folder() + "/out.jpg";
    struct : RunHooks {
        void ReportProgress(int64_t) override {}
        void InputFinished(const OpenedInput& input) override { unreadable = input.unreadable; }
        std::vector<MediaRange> unreadable;
    } hooks;
    ExtractionCounters counters;
    const wxString summary = RunExtraction(settings, counters, Folder() + "/out", hooks);
    if (summary != SummaryText(counters))
        Broken("no summary for an input that opened");
    if (data[0] & 4) {
        const std::vector<MediaRange> unreadable = hooks.unreadable;
        settings.threads = 2;
        ExtractionCounters threaded;
        if (RunExtraction(settings, threaded, Folder() + "/two", hooks) != summary)
            Broken("two threads give another summary than one");
        if (!(hooks.unreadable == unreadable))
            Broken("two threads list other unreadable stretches than one");
    }
    return 0;
}
