// Faults on the output side: the disk fills up in the middle of an image,
// the output folder disappears during a run, more than 99999 outputs, and an
// output name that is the input file itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "FaultSupport.h"
#include "FreeSpace.h"
#include "ImageExtractor.h"
#include "PrivateMount.h"

namespace salvora {

namespace {

const Bytes& Baseline() { static const Bytes b = FixtureBytes("baseline.jpg"); return b; }
// Larger than the 64 KiB the disk-full cases leave for the outputs.
const Bytes& Large() { static const Bytes b = NoisyJpeg(600, 400); return b; }

enum class FullDisk { SmallTmpfs, FileSizeLimit };

struct DiskFullCase {
    const char* name;
    FullDisk how;
    bool completeOnly;
};

void PrintTo(const DiskFullCase& c, std::ostream* os) { *os << c.name; }

const DiskFullCase kDiskFullCases[] = {
    {"SmallTmpfs", FullDisk::SmallTmpfs, false},
    {"SmallTmpfsCompleteOnly", FullDisk::SmallTmpfs, true},
    {"FileSizeLimit", FullDisk::FileSizeLimit, false},
    {"FileSizeLimitCompleteOnly", FullDisk::FileSizeLimit, true},
};

// Makes writes fail past 64 KiB in this (child) process; false when it cannot.
bool FillUpAt(FullDisk how, const wxString& folder)
{
    if (how == FullDisk::FileSizeLimit) {
        // Past the limit a write fails with EFBIG instead of killing the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // A 64 KiB tmpfs over the output folder, seen only by this process.
    return MountPrivately("tmpfs", folder, "tmpfs", "size=64k").empty();
}

class DiskFull : public ::testing::TestWithParam<DiskFullCase> {};

TEST_P(DiskFull, StopsWithWriteErrorAndSummary)
{
    const DiskFullCase& c = GetParam();
    TempFolder folder;
    WriteFileBytes(folder.Path("in"), Concat({Filler(1000, 1), Baseline(), Filler(900, 2), Large(), Filler(500, 3),
                                              Baseline()}));
    ASSERT_TRUE(wxMkdir(folder.Path("out")));
    const FileState before = StateOf(folder.Path("in"));

    const ChildOutcome child = InChild([&](Report& report) {
        if (!FillUpAt(c.how, folder.Path("out"))) {
            report.Set("skip", std::string("cannot limit the output space here: ") + std::strerror(errno));
            return;
        }
        ExtractionSettings settings;
        settings.completeOnly = c.completeOnly;
        settings.reserveBytes = 0;  // the disk is to fill up here: no reserve
        LogCapture log;
        const RunResult run = RunOnFile(folder.Path("in"), folder.Path("out/pic"), settings);
        ReportRun(report, run.summary, run.counters, log, folder.Path("out"));
        report.Set("first", ReadFileBytes(folder.Path("out/pic00001.jpg")) == Baseline() ? 1 : 0);
        if (run.records.size() == 2)
            report.Set("failed reason", run.records[1].reason);
        std::string left;
        wxDir dir(folder.Path("out"));
        std::vector<wxString> names;
        wxString name;
        for (bool more = dir.GetFirst(&name); more; more = dir.GetNext(&name))
            names.push_back(name);
        std::sort(names.begin(), names.end());
        for (const wxString& n : names)
            left += n.ToStdString() + " ";
        report.Set("left", left);
    });
    ASSERT_EQ(child.exitCode, 0) << "signal " << child.signal;
    const Report& r = child.report;
    if (r.Has("skip"))
        GTEST_SKIP() << r.Get("skip");

    const std::string failed = "Error Writing to File:\n" + folder.Path("out/pic00002.jpg").ToStdString() + "\n";
    // The run stopped at the image it could not write; the third was never tried.
    // The record of the image that failed says why, as the log does.
    const std::string why = c.how == FullDisk::SmallTmpfs ? "No space left on device" : "File too large";
    ASSERT_TRUE(r.Has("failed reason"));
    EXPECT_NE(r.Get("failed reason").find(why), std::string::npos) << r.Get("failed reason");
    if (c.completeOnly) {
        // Nothing unjudged is left, and the summary counts only what exists.
        EXPECT_EQ(r.Get("errors"), failed);
        EXPECT_EQ(r.Get("summary"), "Found 2 Headers.\nExtracted 1 files.\nFound 1 complete image files.");
        EXPECT_EQ(r.Get("left"), "pic00001.jpg ");
    } else {
        // What reached the disk stays, said to be cut short.
        const std::string& errors = r.Get("errors");
        EXPECT_EQ(errors.rfind(failed + "The file stays cut short at ", 0), 0u) << errors;
        EXPECT_NE(errors.find(" of " + std::to_string(Large().size()) + " bytes (" + why + ").\n"),
                  std::string::npos) << errors;
        EXPECT_EQ(r.Get("summary"), "Found 2 Headers.\nExtracted 2 files.\nFound 1 complete image files.");
        EXPECT_EQ(r.Get("left"), "pic00001.jpg pic00002.jpg ");
    }
    EXPECT_EQ(r.Number("first"), 1);
    EXPECT_EQ(r.Get("stop"), "write-error") << "how the run ended, for its report";
    EXPECT_EQ(StateOf(folder.Path("in")), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, DiskFull, ::testing::ValuesIn(kDiskFullCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The run keeps a reserve of free space on the output disk: it stops, with
// one message, before the first image that would start below it, and
// writes nothing more. A 1 MiB tmpfs with a reserve of 600 KiB takes a few
// of twenty 30 KB images, never the disk's last bytes.
TEST(FreeSpaceReserve, RunStopsBeforeTheDiskFills)
{
    EXPECT_EQ(DefaultReserve(int64_t(10) << 30), int64_t(1) << 30);
    EXPECT_EQ(DefaultReserve(int64_t(1) << 40), (int64_t(1) << 40) / 50);
    EXPECT_EQ(DefaultReserve(int64_t(4) << 30), (int64_t(4) << 30) / 10);  // a small card stays usable

    TempFolder folder;
    std::vector<Bytes> parts;
    const Bytes image = NoisyJpeg(200, 150);
    ASSERT_GT(image.size(), 20000u);
    Bytes input;
    for (int k = 0; k < 20; ++k)
        input = Concat({input, Filler(100, static_cast<uint32_t>(k)), image});
    WriteFileBytes(folder.Path("in"), input);
    ASSERT_TRUE(wxMkdir(folder.Path("out")));
    const ChildOutcome child = InChild([&](Report& report) {
        const std::string failed = MountPrivately("tmpfs", folder.Path("out"), "tmpfs", "size=1m");
        if (!failed.empty()) {
            report.Set("skip", failed);
            return;
        }
        ExtractionSettings settings;
        settings.reserveBytes = 600 << 10;
        LogCapture log;
        const RunResult run = RunOnFile(folder.Path("in"), folder.Path("out/pic"), settings);
        ReportRun(report, run.summary, run.counters, log, folder.Path("out"));
        struct statvfs fs;
        report.Set("free", ::statvfs(folder.Path("out").fn_str(), &fs) == 0 ? static_cast<long long>(fs.f_bavail * fs.f_frsize) : -1ll);
    });
    ASSERT_EQ(child.exitCode, 0) << "signal " << child.signal;
    if (child.report.Has("skip"))
        GTEST_SKIP() << child.report.Get("skip");
    const long long files = child.report.Number("files");
    EXPECT_GE(files, 1);
    EXPECT_LT(files, 20);
    // Checked before each image: at most one image's worth below the reserve.
    EXPECT_GT(child.report.Number("free"), (600ll << 10) - static_cast<long long>(image.size()) - 4096);
    const std::string errors = child.report.Get("errors");
    EXPECT_EQ(errors.rfind("Error - The output disk has ", 0), 0u) << errors;
    EXPECT_NE(errors.find("less than the 600K kept free there; the run stops here so that it never fills the disk:\n" +
                          folder.Path("out").ToStdString() + "\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << "one message";
    EXPECT_EQ(child.report.Get("stop"), "reserve");
}

// Without a reserve set, a small disk (a 1 MiB tmpfs here, a memory card
// or stick in use) keeps a tenth of itself free, not 1 GiB it does not have:
// the run writes its image.
TEST(FreeSpaceReserve, DefaultReserveOnASmallDisk)
{
    TempFolder folder;
    WriteFileBytes(folder.Path("in"), Concat({Filler(100, 1), Baseline()}));
    ASSERT_TRUE(wxMkdir(folder.Path("out")));
    const ChildOutcome child = InChild([&](Report& report) {
        const std::string failed = MountPrivately("tmpfs", folder.Path("out"), "tmpfs", "size=1m");
        if (!failed.empty()) {
            report.Set("skip", failed);
            return;
        }
        LogCapture log;
        const RunResult run = RunOnFile(folder.Path("in"), folder.Path("out/pic"), ExtractionSettings());
        ReportRun(report, run.summary, run.counters, log, folder.Path("out"));
    });
    ASSERT_EQ(child.exitCode, 0) << "signal " << child.signal;
    if (child.report.Has("skip"))
        GTEST_SKIP() << child.report.Get("skip");
    EXPECT_EQ(child.report.Get("summary"), "Found 1 Headers.\nExtracted 1 files.\nFound 1 complete image files.");
    EXPECT_EQ(child.report.Get("errors"), "");
}

// Makes every statfs call of this (child) process fail with EIO, as on a
// file system that cannot tell its free space; false when it cannot.
bool FreeSpaceUnreadable()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_statfs, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Free space that cannot be read leaves the disk unwatched: said once, and
// the run stops before its first image, unless it was told to keep no
// reserve (-k 0).
TEST(FreeSpaceReserve, UnreadableFreeSpaceStopsUnlessNoReserveWasAskedFor)
{
    TempFolder folder;
    WriteFileBytes(folder.Path("in"), Concat({Filler(100, 1), Baseline(), Filler(200, 2), Baseline()}));
    ASSERT_TRUE(wxMkdir(folder.Path("out")));
    const struct {
        const char* name;
        int64_t reserve;
        const char* summary;
        bool stops;
    } cases[] = {
        {"default reserve", -1, "Found 0 Headers.\nExtracted 0 files.\nFound 0 complete image files.", true},
        {"a reserve given", 600 << 10, "Found 0 Headers.\nExtracted 0 files.\nFound 0 complete image files.", true},
        {"no reserve", 0, "Found 2 Headers.\nExtracted 2 files.\nFound 2 complete image files.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildOutcome child = InChild([&](Report& report) {
            if (!FreeSpaceUnreadable()) {
                report.Set("skip", std::string("cannot filter system calls here: ") + std::strerror(errno));
                return;
            }
            ExtractionSettings settings;
            settings.reserveBytes = c.reserve;
            LogCapture log;
            const RunResult run = RunOnFile(folder.Path("in"), folder.Path("out/pic"), settings);
            ReportRun(report, run.summary, run.counters, log, folder.Path("out"));
        });
        ASSERT_EQ(child.exitCode, 0) << "signal " << child.signal;
        if (child.report.Has("skip"))
            GTEST_SKIP() << child.report.Get("skip");
        EXPECT_EQ(child.report.Get("summary"), c.summary);
        EXPECT_EQ(child.report.Get("errors"),
                  c.stops ? "Error - The free space of the output disk cannot be read (Input/output error); the run "
                            "stops here so that it never fills the disk (-k 0 runs without a reserve):\n" +
                                folder / "out" + "\n"
                          : std::string());
        EXPECT_EQ(OutputNames(folder, "out/pic").size(), c.stops ? 0u : 2u);
        for (const wxString& name : OutputNames(folder, "out/pic"))
            wxRemoveFile(folder.Path(name));
    }
}

// Removes the output folder once the first image is written.
class FolderRemover : public RunHooks {
public:
    FolderRemover(const ExtractionCounters& counters_, wxString folder_) : counters(counters_), folder(std::move(folder_)) {}
    void ReportProgress(int64_t) override
    {
        if (counters.filesExtracted == 1 && !removed)
            removed = wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }
    const ExtractionCounters& counters;
    wxString folder;
    bool removed = false;
};

TEST(OutputFolder, RemovedDuringRunStopsAtNextImage)
{
    TempFolder folder;
    WriteFileBytes(folder.Path("in"), Concat({Baseline(), Filler(700, 1), Baseline(), Filler(70, 2), Baseline()}));
    ASSERT_TRUE(wxMkdir(folder.Path("out")));
    ExtractionSettings settings;
    settings.inputPath = folder.Path("in");
    settings.outputPath = folder.Path("out/pic.jpg");
    ExtractionCounters counters;
    FolderRemover hooks(counters, folder.Path("out"));
    LogCapture log;
    const wxString summary = RunExtraction(settings, counters, folder.Path("out/pic"), hooks);

    ASSERT_TRUE(hooks.removed);
    EXPECT_EQ(log.AllErrors(), "Error - Failed to open file:\n" + folder.Path("out/pic00002.jpg") + "\n");
    EXPECT_EQ(summary, "Found 2 Headers.\nExtracted 1 files.\nFound 1 complete image files.");
    EXPECT_FALSE(wxDirExists(folder.Path("out"))) << "the run must not recreate the folder";
    // Its report says so, and a later run goes on with the second image again.
    EXPECT_EQ(counters.stop, RunStop::OutputFolder);
    EXPECT_EQ(counters.reachedTally.headersFound, 1);
    EXPECT_EQ(counters.reachedTally.filesExtracted, 1);
    EXPECT_GT(counters.positionReached, 0);
    EXPECT_LE(counters.positionReached, 1462 + 700);
}

// Numbers from 100000 on are written with all their digits, after 99999.
TEST(OutputNumbers, MoreThan99999Files)
{
    TempFolder folder;
    const Bytes tiny = FromHex("FF D8 FF FE 00 02 FF D9");  // start, an empty comment, end
    constexpr int kImages = 100001;
    Bytes input;
    input.reserve(tiny.size() * kImages);
    for (int i = 0; i < kImages; ++i)
        input.insert(input.end(), tiny.begin(), tiny.end());
    WriteFileBytes(folder.Path("in"), input);

    const RunResult run = RunOnFile(folder.Path("in"), folder.Path("out"), ExtractionSettings());
    EXPECT_EQ(run.summary, "Found 100001 Headers.\nExtracted 100001 files.\nFound 100001 complete image files.");
    EXPECT_EQ(OutputName(folder.Path("out"), 100000), folder.Path("out100000.jpg"));
    for (const char* name : {"out00001.jpg", "out99999.jpg", "out100000.jpg", "out100001.jpg"})
        EXPECT_EQ(ReadFileBytes(folder.Path(name)), tiny) << name;
    EXPECT_EQ(OutputNames(folder).size(), static_cast<size_t>(kImages));
}

// The input reached again as an output name: directly, through a link in
// the output folder, or the input given through a link. Each is refused
// before the output is opened, the input stays as it was, and the image goes
// on under the next number.
TEST(OutputIsInput, SkippedAndInputUntouched)
{
    enum class Reach { Direct, SymbolicLinkAsOutput, HardLinkAsOutput, InputThroughLink };
    const struct {
        const char* name;
        Reach reach;
    } cases[] = {
        {"output name is the input", Reach::Direct},
        {"output name is a symbolic link to the input", Reach::SymbolicLinkAsOutput},
        {"output name is a hard link to the input", Reach::HardLinkAsOutput},
        {"input given through a symbolic link", Reach::InputThroughLink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ASSERT_TRUE(wxMkdir(folder.Path("out")));
        // A previous run's output, two images long, scanned again into the same names.
        const wxString evidence = c.reach == Reach::Direct || c.reach == Reach::InputThroughLink
                                      ? folder.Path("out/pic00002.jpg")
                                      : folder.Path("evidence.jpg");
        WriteFileBytes(evidence, Concat({Baseline(), Filler(300, 1), Baseline()}));
        wxString input = evidence;
        if (c.reach == Reach::SymbolicLinkAsOutput) {
            ASSERT_EQ(::symlink(evidence.fn_str(), folder.Path("out/pic00002.jpg").fn_str()), 0);
        }
        if (c.reach == Reach::HardLinkAsOutput) {
            ASSERT_EQ(::link(evidence.fn_str(), folder.Path("out/pic00002.jpg").fn_str()), 0);
        }
        if (c.reach == Reach::InputThroughLink) {
            input = folder.Path("link.jpg");
            ASSERT_EQ(::symlink(evidence.fn_str(), input.fn_str()), 0);
        }
        const FileState before = StateOf(evidence);

        LogCapture log;
        const RunResult run = RunOnFile(input, folder.Path("out/pic"), ExtractionSettings());
        EXPECT_EQ(log.AllErrors(), "Error - The output file is the input file and will not be overwritten; its "
                                   "number is skipped:\n" + folder.Path("out/pic00002.jpg") + "\n");
        EXPECT_EQ(run.summary, "Found 2 Headers.\nExtracted 2 files.\nFound 2 complete image files.");
        EXPECT_EQ(StateOf(evidence), before);
        EXPECT_EQ(ReadFileBytes(folder.Path("out/pic00001.jpg")), Baseline());
        EXPECT_EQ(ReadFileBytes(folder.Path("out/pic00003.jpg")), Baseline());
    }
}

}  // namespace

}  // namespace salvora
