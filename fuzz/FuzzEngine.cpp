// libFuzzer target over the whole engine run: the first bytes of each input
// choose the settings (FuzzSettings.h), the rest is written to a file and
// scanned by RunExtraction into a tmpfs folder. Besides the sanitizers'
// findings it checks what must hold for any input:
//   - every output file starts with FF D8;
//   - every image counted complete ends with FF D9;
//   - without segmentation an output is the input's bytes from its header on;
//   - files written <= headers found, complete files <= files written;
//   - the kept outputs are numbered 1..files written, without holes;
//   - the run ends (libFuzzer's -timeout catches a hang).
// With the damaged-medium bit the run reads through an in-memory source that
// fails in the stretches the input names, as a disk with bad sectors does
// (a read over one stops short, a read inside one fails): the same checks
// hold, the run reaches the end of the medium, and the stretches it lists
// are sorted, apart and cover each one named (unless the free-space guard,
// set a few outputs below what is free, stopped it first; the outputs on
// disk are then still exactly the ones counted).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>
#include <wx/init.h>
#include <wx/log.h>

#include "BeforeRun.h"
#include "EwfSegments.h"
#include "ExtractionRun.h"
#include "FuzzSettings.h"
#include "FuzzSupport.h"

using namespace salvora;
using namespace salvora::fuzz;

namespace {

QuietLog* runLog = nullptr;  // the run's last message, for a failing invariant's report

// Looks at each image right after the run has written it: the run reports
// progress again right after every extraction, and the position reported
// just before it was the header's own.
class CheckingHooks : public RunHooks {
public:
    CheckingHooks(const ExtractionCounters& counters, const ExtractionSettings& settings,
                  const uint8_t* input, size_t inputSize, const wxString& outputBase)
        : counters(counters), settings(settings), input(input), inputSize(inputSize), outputBase(outputBase) {}

    void ReportProgress(int64_t position) override
    {
        CheckNewImage();
        headerPosition = position;
    }

    void CheckNewImage()
    {
        if (counters.filesExtracted < 0 || counters.completeFiles < 0 || counters.headersFound < 0)
            Broken("negative counter");
        if (counters.filesExtracted > counters.headersFound)
            Broken("more files than headers");
        if (counters.completeFiles > counters.filesExtracted)
            Broken("more complete files than files");
        const bool newFile = counters.filesExtracted > seenFiles;
        const bool newComplete = counters.completeFiles > seenComplete;
        if (counters.filesExtracted > seenFiles + 1 || counters.completeFiles > seenComplete + 1)
            Broken("counters jumped by more than one image");
        if (newComplete && !newFile)
            Broken("complete count raised without a file");
        if (newFile)
            CheckFile(counters.filesExtracted, newComplete);
        seenFiles = counters.filesExtracted;
        seenComplete = counters.completeFiles;
    }

    void CheckFile(int number, bool complete)
    {
        const std::string name = OutputName(outputBase, number).ToStdString();
        const std::vector<uint8_t> out = ReadAll(name);
        if (out.size() < 2 || out[0] != 0xFF || out[1] != 0xD8)
            Broken("output does not start with FF D8", name + " " + std::to_string(out.size()) + " bytes");
        if (complete && (out[out.size() - 2] != 0xFF || out.back() != 0xD9))
            Broken("complete output does not end with FF D9", name);
        if (settings.completeOnly && !complete)
            Broken("complete-only kept an incomplete image", name);
        if (!settings.segmented) {
            const auto at = static_cast<size_t>(headerPosition);
            if (at > inputSize || out.size() > inputSize - at || std::memcmp(out.data(), input + at, out.size()) != 0)
                Broken("output is not the input's bytes from its header", name);
        }
    }

private:
    const ExtractionCounters& counters;
    const ExtractionSettings& settings;
    const uint8_t* input;
    size_t inputSize;
    wxString outputBase;
    int64_t headerPosition = -1;
    int seenFiles = 0;
    int seenComplete = 0;
};

// The medium with unreadable stretches.
class DamagedSource : public InputSource {
public:
    DamagedSource(const uint8_t* data_, size_t size_, const Stretch* bad_, size_t count_)
        : data(data_), size(static_cast<int64_t>(size_)), bad(bad_, bad_ + count_) {}
    int64_t ReadAt(int64_t offset, void* buffer, size_t n) override
    {
        if (offset < 0)
            return -1;
        if (offset >= size)
            return 0;
        int64_t end = std::min(size, offset + static_cast<int64_t>(n));
        for (const Stretch& s : bad) {
            if (s.length == 0)
                continue;
            if (offset >= s.offset && offset < static_cast<int64_t>(s.offset) + s.length)
                return -1;
            if (s.offset > offset)
                end = std::min<int64_t>(end, s.offset);
        }
        std::memcpy(buffer, data + offset, static_cast<size_t>(end - offset));
        return end - offset;
    }
    const uint8_t* data;
    int64_t size;
    std::vector<Stretch> bad;
};

// reached: where the run stopped (a run stopped by the free-space reserve
// never passed the stretches after it).
void CheckUnreadable(const std::vector<MediaRange>& listed, const DamagedSource& source, int64_t reached)
{
    for (size_t i = 0; i < listed.size(); ++i) {
        const MediaRange& r = listed[i];
        if (r.length <= 0 || r.offset < 0 || r.offset + r.length > source.size)
            Broken("unreadable stretch outside the medium");
        if (i > 0 && listed[i - 1].offset + listed[i - 1].length > r.offset)
            Broken("unreadable stretches overlap or are out of order");
    }
    for (const Stretch& s : source.bad) {
        if (s.length == 0 || s.offset >= source.size || static_cast<int64_t>(s.offset) >= reached)
            continue;
        bool covered = false;
        for (const MediaRange& r : listed)
            covered = covered || (s.offset >= r.offset && s.offset < r.offset + r.length);
        if (!covered)
            Broken("an unreadable stretch the search passed is not listed", std::to_string(s.offset));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    runLog = &StartFuzzing(argc, argv, "salvora-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kSettingsBytes)
        return 0;
    ExtractionSettings settings = SettingsFromBytes(data);
    const uint8_t* input = data + kSettingsBytes;
    size_t inputSize = size - kSettingsBytes;
    Stretch bad[3];
    size_t badCount = 0;
    int reserveSteps = 0;
    if (Damaged(data)) {
        const size_t taken = DamageFromBytes(input, inputSize, bad, badCount);
        if (taken == 0)
            return 0;
        reserveSteps = ReserveSteps(input);
        settings.dropJunk = JunkDropped(input);
        input += taken;
        inputSize -= taken;
    }
    // A file starting like an evidence file is read as the media it holds,
    // which the checks below (outputs are the file's own bytes) do not fit:
    // salvora_fuzz_evidence covers those.
    if (HasEwfSignature(input, inputSize) || HasEwf2Signature(input, inputSize))
        return 0;

    ClearFolder("out");
    settings.inputPath = Folder() + "/input.bin";
    settings.outputPath = Folder() + "/out.jpg";
    const wxString outputBase = Folder() + "/out";
    WriteAll(settings.inputPath.ToStdString(), input, inputSize);

    if (reserveSteps > 0) {
        // The free-space guard: a reserve a few outputs below what is free.
        struct statvfs fs;
        if (::statvfs(Folder().c_str(), &fs) == 0)
            settings.reserveBytes = static_cast<int64_t>(fs.f_bavail * fs.f_frsize) - reserveSteps * 8192;
    }
    ExtractionCounters counters;
    CheckingHooks hooks(counters, settings, input, inputSize, outputBase);
    wxString summary;
    if (Damaged(data)) {
        if (!CheckSegmentSettings(settings))
            return 0;
        DamagedSource source(input, inputSize, bad, badCount);
        std::vector<MediaRange> unreadable;
        summary = RunExtractionOn(source, static_cast<int64_t>(inputSize), FileIdentity(), settings, counters,
                                  outputBase, hooks, nullptr, {}, &unreadable);
        if (counters.positionReached != static_cast<int64_t>(inputSize) && reserveSteps == 0)
            Broken("the run did not reach the end of a damaged medium");
        CheckUnreadable(unreadable, source, counters.positionReached);
    } else {
        summary = RunExtraction(settings, counters, outputBase, hooks);
    }
    hooks.CheckNewImage();  // the last image has no progress report after it

    // Settings the engine refuses give no summary; every other run must.
    // With a filter (drop junk) the summary has the filter count after the three lines.
    const wxString expected = SummaryText(counters) +
        (settings.AnyFilter() ? wxString::Format("\nFiltered %i images.", counters.filtered) : wxString());
    if (CheckSegmentSettings(settings) && summary != expected)
        Broken("no summary for a run that started", runLog->last);

    // Exactly the numbers 1..filesExtracted are on disk.
    int found = 0;
    DIR* dir = ::opendir(Folder().c_str());
    while (dirent* e = ::readdir(dir))
        if (std::strncmp(e->d_name, "out", 3) == 0)
            ++found;
    ::closedir(dir);
    if (found != counters.filesExtracted)
        Broken("files on disk differ from files extracted",
               std::to_string(found) + " on disk, " + std::to_string(counters.filesExtracted) + " counted");
    for (int n = 1; n <= counters.filesExtracted; ++n)
        if (::access(OutputName(outputBase, n).fn_str(), F_OK) != 0)
            Broken("hole in the output numbers", std::to_string(n));
    return 0;
}
