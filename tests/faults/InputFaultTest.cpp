// Faults on the input side: an input that shrinks or keeps growing during a
// run, a read error at some offset, an input over 4 GiB, and every kind of
// path a Linux user can point the run at.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <wx/filefn.h>

#include "FaultSupport.h"
#include "PrivateMount.h"

namespace salvora {

namespace {

const Bytes& Baseline() { static const Bytes b = FixtureBytes("baseline.jpg"); return b; }
const Bytes& Exif() { static const Bytes b = FixtureBytes("exif_thumbnail.jpg"); return b; }

// Cuts the input to `length` bytes once the first image has been written.
class Truncator : public RunHooks {
public:
    Truncator(const ExtractionCounters& counters_, wxString path_, int64_t length_)
        : counters(counters_), path(std::move(path_)), length(length_) {}
    void ReportProgress(int64_t) override
    {
        if (counters.filesExtracted == 1 && !done)
            done = ::truncate(path.fn_str(), length) == 0;
    }
    const ExtractionCounters& counters;
    wxString path;
    int64_t length;
    bool done = false;
};

// The input shrinks under the run (another process truncates it): what is
// gone is the end of the input; what was there is copied as far as it goes.
TEST(InputShrinks, TreatedAsItsEnd)
{
    const Bytes first = Concat({Filler(2000, 1), Baseline(), Filler(500, 2)});
    const size_t second = first.size();
    const struct {
        const char* name;
        size_t newLength;
        const char* summary;
        size_t secondOutput;  // bytes of the second output, 0 when there is none
    } cases[] = {
        {"cut inside the second image", second + 700, "Found 2 Headers.\nExtracted 2 files.\nFound 1 complete image files.", 700},
        // The search still saw the second header in bytes it had read before
        // the cut; the image itself is gone, so no file is made for it.
        {"cut right after the first image", second - 500, "Found 2 Headers.\nExtracted 1 files.\nFound 1 complete image files.", 0},
        {"cut to nothing", 0, "Found 2 Headers.\nExtracted 1 files.\nFound 1 complete image files.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // Large enough that the search must read the file again after the cut.
        const Bytes input = Concat({first, Baseline(), Filler(5u << 20, 3), Baseline()});
        WriteFileBytes(folder.Path("in"), input);
        ExtractionSettings settings;
        settings.inputPath = folder.Path("in");
        settings.outputPath = folder.Path("out.jpg");
        ExtractionCounters counters;
        Truncator hooks(counters, folder.Path("in"), static_cast<int64_t>(c.newLength));
        LogCapture log;
        const wxString summary = RunExtraction(settings, counters, folder.Path("out"), hooks);
        ASSERT_TRUE(hooks.done);
        EXPECT_EQ(summary, wxString(c.summary));
        EXPECT_EQ(log.AllErrors(), "");
        EXPECT_EQ(ReadFileBytes(folder.Path("out00001.jpg")), Baseline());
        if (c.secondOutput) {
            EXPECT_EQ(ReadFileBytes(folder.Path("out00002.jpg")), Bytes(Baseline().begin(), Baseline().begin() + c.secondOutput));
        }
        EXPECT_EQ(OutputNames(folder).size(), c.secondOutput ? 2u : 1u);
    }
}

// A disk with bad sectors answers a read over one with the bytes before it,
// then fails. Each unreadable stretch is said once and listed, and the search
// goes on after it; an image that runs into one ends there, cut off. (A read
// error used to end the whole input: one bad sector near the start gave
// "Found 0 Headers" and nothing on the log.)
TEST(ReadError, UnreadableStretchesAreSkipped)
{
    const Bytes input = Concat({Filler(3000, 1), Baseline(), Filler(6000, 2), Exif(), Filler(9000, 3), Baseline()});
    const int64_t size = static_cast<int64_t>(input.size());
    const int64_t second = 3000 + static_cast<int64_t>(Baseline().size()) + 6000;
    const int64_t insideSecond = (second + 1000 + 511) / 512 * 512;  // past the EXIF image's thumbnail
    const struct {
        const char* name;
        std::vector<MediaRange> bad;
        int64_t failAt;  // everything from here on fails
        bool segmented;
        const char* summary;
        std::vector<MediaRange> said;
    } cases[] = {
        {"at the first byte", {{0, 512}}, -1, false,
         "Found 4 Headers.\nExtracted 4 files.\nFound 4 complete image files.", {{0, 512}}},
        {"a short read, then the error, inside the first search block", {{1024, 1024}}, -1, false,
         "Found 4 Headers.\nExtracted 4 files.\nFound 4 complete image files.", {{1024, 1024}}},
        {"inside the second image", {{insideSecond, 512}}, -1, false,
         "Found 4 Headers.\nExtracted 4 files.\nFound 3 complete image files.", {{insideSecond, 512}}},
        {"inside the second image, segmented", {{insideSecond, 512}}, -1, true,
         "Found 4 Headers.\nExtracted 4 files.\nFound 3 complete image files.", {{insideSecond, 512}}},
        {"two stretches", {{1024, 512}, {insideSecond, 1024}}, -1, false,
         "Found 4 Headers.\nExtracted 4 files.\nFound 3 complete image files.", {{1024, 512}, {insideSecond, 1024}}},
        {"everything after a point", {}, insideSecond, false,
         "Found 3 Headers.\nExtracted 3 files.\nFound 2 complete image files.", {{insideSecond, size - insideSecond}}},
        {"nothing readable", {}, 0, false,
         "Found 0 Headers.\nExtracted 0 files.\nFound 0 complete image files.", {{0, size}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        MemorySource source(input, c.failAt, c.bad);
        ExtractionSettings settings;
        settings.inputPath = "disk.img";
        settings.segmented = c.segmented;
        settings.segmentSize = 4000;  // no gap: the same bytes, read in other pieces
        settings.gapSize = 0;
        ExtractionCounters counters;
        RecordingHooks hooks;
        LogCapture log;
        std::vector<MediaRange> unreadable;
        const wxString summary = RunExtractionOn(source, size, FileIdentity(), settings, counters,
                                                 folder.Path("out"), hooks, nullptr, {}, &unreadable);
        EXPECT_EQ(summary, wxString(c.summary));
        EXPECT_EQ(unreadable, c.said);
        std::vector<wxString> said;
        for (const MediaRange& range : c.said)
            said.push_back(wxString::Format("Error - Input at offset %lld (%lld bytes) cannot be read; skipped, "
                                            "the search goes on after it:\ndisk.img",
                                            static_cast<long long>(range.offset), static_cast<long long>(range.length)));
        EXPECT_EQ(log.Errors(), said);
        EXPECT_EQ(counters.positionReached, size);
        for (const wxString& name : OutputNames(folder)) {
            const Bytes out = ReadFileBytes(folder.Path(name));
            ASSERT_GE(out.size(), 2u);
            EXPECT_TRUE(out[0] == 0xFF && out[1] == 0xD8) << name;
        }
        if (!c.bad.empty() && c.bad.back().offset == insideSecond) {
            EXPECT_EQ(ReadFileBytes(folder.Path("out00002.jpg")),
                      Bytes(Exif().begin(), Exif().begin() + (insideSecond - second)));
            EXPECT_EQ(ReadFileBytes(folder.Path("out00004.jpg")), Baseline());
        }
    }
}

// Stops the run once the first image has been started.
class StopAfterFirstImage : public RecordingHooks {
public:
    bool IsCancelled() override { return !images.empty(); }
};

// An input that knows stretches of itself it could not read and hands out
// as zeros (as a damaged evidence file does).
class DamagedSource : public MemorySource {
public:
    DamagedSource(Bytes bytes, MediaRange damaged_) : MemorySource(std::move(bytes)), damaged(damaged_)
    {
        std::fill(data.begin() + damaged.offset, data.begin() + damaged.offset + damaged.length, 0);
    }
    std::vector<MediaRange> UnreadableRanges() const override { return {damaged}; }
    MediaRange damaged;
};

// A database pass that ends early (here: stopped after its first picture)
// still lists the stretches of the input that could not be read: the first
// picture's overflow page is damaged in its middle.
TEST(ReadError, StoppedDatabasePassListsWhatItCouldNotRead)
{
    TempFolder folder;
    std::string hex;
    for (const uint8_t b : Baseline())
        hex += wxString::Format("%02X", b).ToStdString();
    const std::string database = folder / "pictures.db";
    if (!Shell("command -v sqlite3 > /dev/null"))
        GTEST_SKIP() << "no sqlite3 program here";
    ASSERT_TRUE(Shell("sqlite3 '" + database + "' \"PRAGMA page_size=1024; CREATE TABLE p(id INTEGER PRIMARY KEY, "
                      "data BLOB); INSERT INTO p(data) VALUES (X'" + hex + "'); INSERT INTO p(data) VALUES (X'" + hex +
                      "');\""));
    const Bytes input = ReadFileBytes(folder.Path("pictures.db"));
    ASSERT_GE(input.size(), 4096u);
    // Pages: 1 the schema, 2 the table, 3 the first picture's overflow page.
    const MediaRange bad{2048 + 512, 512};
    DamagedSource source(input, bad);
    ExtractionSettings settings;
    settings.inputPath = "pictures.db";
    settings.sqlite = true;
    settings.reserveBytes = 0;
    ExtractionCounters counters;
    StopAfterFirstImage hooks;
    LogCapture log;
    std::vector<MediaRange> unreadable;
    RunExtractionOn(source, static_cast<int64_t>(input.size()), FileIdentity(), settings, counters,
                    folder.Path("out"), hooks, nullptr, {}, &unreadable);
    EXPECT_TRUE(counters.cancelled);
    EXPECT_EQ(counters.headersFound, 1);
    EXPECT_EQ(unreadable, std::vector<MediaRange>{bad});
}

// The same on a real failing disk: a device-mapper table that puts an error
// target (every read there fails, as over a bad sector) between two linear
// pieces of a loop device.
TEST(ReadError, FailingDeviceIsScannedPastItsBadSector)
{
    TempFolder folder;
    Bytes disk(4u << 20, 0);
    const struct { size_t at; const Bytes& image; } placed[] = {{10000, Baseline()}, {100000, Exif()}, {2u << 20, Baseline()}};
    for (const auto& p : placed)
        std::copy(p.image.begin(), p.image.end(), disk.begin() + static_cast<long>(p.at));
    WriteFileBytes(folder.Path("disk"), disk);
    const std::string list = folder.Path("loop").ToStdString();
    if (!Shell("losetup --find --show --read-only " + folder.Path("disk").ToStdString() + " > " + list + " 2>/dev/null"))
        GTEST_SKIP() << "no loop device here (needs root and loop support)";
    const Bytes loopName = ReadFileBytes(list);
    const std::string loop = wxString(reinterpret_cast<const char*>(loopName.data()), loopName.size()).Trim().ToStdString();
    // Sectors 8 to 15 (bytes 4096 to 8191) fail.
    const std::string name = "salvora-test-" + std::to_string(::getpid());
    const bool mapped = Shell("printf '0 8 linear " + loop + " 0\n8 8 error\n16 " + std::to_string(disk.size() / 512 - 16) +
                              " linear " + loop + " 16\n' | dmsetup create " + name + " 2>/dev/null");
    if (!mapped) {
        Shell("losetup -d " + loop);
        GTEST_SKIP() << "no device-mapper here";
    }
    LogCapture log;
    const RunResult run = RunOnFile("/dev/mapper/" + name, folder.Path("out"), ExtractionSettings());
    Shell("dmsetup remove " + name + " 2>/dev/null; losetup -d " + loop);
    EXPECT_EQ(run.summary, "Found 4 Headers.\nExtracted 4 files.\nFound 4 complete image files.");
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_TRUE(log.Errors()[0].StartsWith("Error - Input at offset 4096 (4096 bytes) cannot be read")) << log.Errors()[0];
    EXPECT_EQ(ReadFileBytes(folder.Path("out00001.jpg")), Baseline());
    EXPECT_EQ(ReadFileBytes(folder.Path("out00002.jpg")), Exif());
    EXPECT_EQ(ReadFileBytes(folder.Path("out00004.jpg")), Baseline());
}

// Headers nested in a cut-off image: a stream of FF D8 FF 01 (start of
// image, then a marker without a length, over and over) holds a header every
// four bytes, each the start of a walk to the end of the input. Under
// complete-only the walks meet the last cut-off one and stop there, so the
// bytes read grow with the input, not with its square (bounded here per
// header and per input byte; a walk to the end each read over 1 GB).
// Without complete-only every header is still a file, as before.
TEST(NestedHeaders, CompleteOnlyCostGrowsLinearly)
{
    Bytes input;
    for (int k = 0; k < 25600; ++k)
        input.insert(input.end(), {0xFF, 0xD8, 0xFF, 0x01});
    input = Concat({input, Filler(100, 1), Baseline()});
    TempFolder folder;
    MemorySource source(input);
    ExtractionSettings settings;
    settings.completeOnly = true;
    ExtractionCounters counters;
    RecordingHooks hooks;
    const wxString summary = RunExtractionOn(source, static_cast<int64_t>(input.size()), FileIdentity(), settings,
                                             counters, folder.Path("out"), hooks);
    EXPECT_EQ(summary, "Found 25601 Headers.\nExtracted 1 files.\nFound 1 complete image files.");
    EXPECT_EQ(ReadFileBytes(folder.Path("out00001.jpg")), Baseline());
    EXPECT_LT(source.bytesRead, 8192 * 25601 + 4 * static_cast<int64_t>(input.size()));
}

// Offsets past 4 GiB: a sparse file with an image across the 4 GiB mark and
// one beyond it.
TEST(LargeInput, Over4GiBIsScannedToItsEnd)
{
    TempFolder folder;
    const wxString path = folder.Path("in");
    const int64_t fourGiB = int64_t(1) << 32;
    const int64_t across = fourGiB - 700, beyond = fourGiB + 5000;
    {
        const int fd = ::open(path.fn_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, fourGiB + 65536), 0);
        ASSERT_EQ(::pwrite(fd, Baseline().data(), Baseline().size(), across), static_cast<ssize_t>(Baseline().size()));
        ASSERT_EQ(::pwrite(fd, Exif().data(), Exif().size(), beyond), static_cast<ssize_t>(Exif().size()));
        ::close(fd);
    }
    const RunResult run = RunOnFile(path, folder.Path("out"), ExtractionSettings());
    EXPECT_EQ(run.counters.inputLength, fourGiB + 65536);
    EXPECT_EQ(run.summary, "Found 3 Headers.\nExtracted 3 files.\nFound 3 complete image files.");
    EXPECT_EQ(ReadFileBytes(folder.Path("out00001.jpg")), Baseline());
    EXPECT_EQ(ReadFileBytes(folder.Path("out00002.jpg")), Exif());
    EXPECT_TRUE(std::find(run.progress.begin(), run.progress.end(), across) != run.progress.end());
    EXPECT_TRUE(std::find(run.progress.begin(), run.progress.end(), beyond) != run.progress.end());
}

// Answers "stop" at the first question: a run that wrongly went ahead on a
// whole disk reads nothing.
class StopAtOnce : public RunHooks {
public:
    void ReportProgress(int64_t) override {}
    bool IsCancelled() override { return true; }
};

TEST(InputKinds, RegularFileBehindLinkIsScanned)
{
    TempFolder folder;
    WriteFileBytes(folder.Path("in"), Concat({Filler(100, 1), Baseline()}));
    ASSERT_EQ(::symlink(folder.Path("in").fn_str(), folder.Path("link").fn_str()), 0);
    const RunResult run = RunOnFile(folder.Path("link"), folder.Path("out"), ExtractionSettings());
    EXPECT_EQ(run.summary, "Found 1 Headers.\nExtracted 1 files.\nFound 1 complete image files.");
    EXPECT_EQ(ReadFileBytes(folder.Path("out00001.jpg")), Baseline());
}

// Paths that are not scanned get a clear message and no summary, and a FIFO
// is never opened (opening it would wait for a writer).
TEST(InputKinds, NotScannableGetsClearMessage)
{
    TempFolder folder;
    ASSERT_EQ(::mkfifo(folder.Path("fifo").fn_str(), 0644), 0);
    ASSERT_EQ(::symlink(folder.Path("nothing").fn_str(), folder.Path("dangling").fn_str()), 0);
    ASSERT_TRUE(wxMkdir(folder.Path("folder")));
    const struct {
        const char* name;
        wxString path;
        const char* message;
    } cases[] = {
        {"FIFO", folder.Path("fifo"), "Error - Not a file or disk that can be scanned:\n"},
        {"character device", "/dev/zero", "Error - Not a file or disk that can be scanned:\n"},
        {"dangling link", folder.Path("dangling"), "Error - File not found:\n"},
        {"folder", folder.Path("folder"), "Error - File not found:\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildOutcome child = InChild(
            [&](Report& report) {
                LogCapture log;
                const RunResult run = RunOnFile(c.path, folder.Path("out"), ExtractionSettings());
                ReportRun(report, run.summary, run.counters, log, folder.Path());
            },
            60);
        ASSERT_EQ(child.exitCode, 0) << "signal " << child.signal << " (SIGALRM: the run hung)";
        EXPECT_EQ(child.report.Get("errors"), c.message + c.path.ToStdString() + "\n");
        EXPECT_EQ(child.report.Get("summary"), "");
        EXPECT_EQ(child.report.Get("outputs"), "");
    }
}

TEST(InputKinds, UnreadableFileAsUnprivilegedUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.Path().fn_str(), 0777), 0);
    WriteFileBytes(folder.Path("in"), Baseline());
    ASSERT_EQ(::chmod(folder.Path("in").fn_str(), 0600), 0);
    const ChildOutcome child = InChild([&](Report& report) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            report.Set("skip", std::string("cannot become nobody"));
            return;
        }
        LogCapture log;
        const RunResult run = RunOnFile(folder.Path("in"), folder.Path("out"), ExtractionSettings());
        ReportRun(report, run.summary, run.counters, log, folder.Path());
    });
    ASSERT_EQ(child.exitCode, 0) << "signal " << child.signal;
    if (child.report.Get("skip") == "cannot become nobody")
        GTEST_SKIP() << "cannot become nobody";
    EXPECT_EQ(child.report.Get("errors"), "Error - Failed to open file:\n" + folder.Path("in").ToStdString() + "\n");
    EXPECT_EQ(child.report.Get("summary"), "");
    EXPECT_EQ(child.report.Get("outputs"), "");
}

// A loop device that is not set up has no size: that is said and the run
// refused like any input that cannot be scanned, not taken for an empty
// input with nothing found.
TEST(InputKinds, DeviceWithoutASizeIsRefused)
{
    TempFolder folder;
    const std::string list = folder.Path("loop").ToStdString();
    if (!Shell("losetup --find > " + list + " 2>/dev/null"))
        GTEST_SKIP() << "no loop device here (needs root and loop support)";
    Bytes name = ReadFileBytes(list);
    const wxString device = wxString(reinterpret_cast<const char*>(name.data()), name.size()).Trim();
    ASSERT_TRUE(device.StartsWith("/dev/loop")) << device;
    LogCapture log;
    const RunResult run = RunOnFile(device, folder.Path("out"), ExtractionSettings());
    EXPECT_EQ(run.summary, "");
    EXPECT_EQ(log.AllErrors(), "Error - The size of the input cannot be read (a device without a medium, or a loop "
                               "device that is not set up); it is not scanned:\n" + device + "\n");
    EXPECT_EQ(OutputNames(folder), std::vector<wxString>());
}

// A loop device over a container file is scanned like the file itself.
TEST(InputKinds, BlockDeviceIsScannedLikeTheFile)
{
    TempFolder folder;
    const Bytes input = Concat({Filler(10000, 1), Baseline(), Filler(3000, 2), Exif(), Filler(20000, 3)});
    WriteFileBytes(folder.Path("container"), Concat({input, Bytes(65536 - input.size() % 65536, 0)}));
    const std::string list = folder.Path("loop").ToStdString();
    if (!Shell("losetup --find --show --read-only " + folder.Path("container").ToStdString() + " > " + list + " 2>/dev/null"))
        GTEST_SKIP() << "no loop device here (needs root and loop support)";
    Bytes name = ReadFileBytes(list);
    const wxString device = wxString(reinterpret_cast<const char*>(name.data()), name.size()).Trim();
    ASSERT_TRUE(device.StartsWith("/dev/loop")) << device;

    ASSERT_TRUE(wxMkdir(folder.Path("file")) && wxMkdir(folder.Path("disk")));
    const RunResult fromFile = RunOnFile(folder.Path("container"), folder.Path("file/out"), ExtractionSettings());
    LogCapture log;
    const RunResult fromDisk = RunOnFile(device, folder.Path("disk/out"), ExtractionSettings());
    Shell("losetup -d " + device.ToStdString());

    EXPECT_EQ(log.AllErrors(), "");
    EXPECT_EQ(fromDisk.summary, "Found 3 Headers.\nExtracted 3 files.\nFound 3 complete image files.");
    EXPECT_EQ(fromDisk.summary, fromFile.summary);
    // The device's size, which a block device tells by its end, not by stat.
    EXPECT_EQ(fromDisk.counters.inputLength, fromFile.counters.inputLength);
    for (const char* n : {"out00001.jpg", "out00002.jpg", "out00003.jpg"})
        EXPECT_EQ(ReadFileBytes(folder.Path(wxString("disk/") + n)), ReadFileBytes(folder.Path(wxString("file/") + n))) << n;
}

// Writing the outputs onto the disk being recovered would overwrite the very
// data still to be read: refused before anything is read or written. The
// disk is a loop device with a file system, mounted in a child's own mount
// namespace, with the output folder inside it.
TEST(InputKinds, BlockDeviceHoldingTheOutputFolderIsRefused)
{
    TempFolder folder;
    const std::string image = folder.Path("disk.img").ToStdString(), list = folder.Path("loop").ToStdString();
    if (!Shell("truncate -s 4M " + image + " && mkfs.ext2 -q -F " + image + " >/dev/null 2>&1 && "
               "losetup --find --show " + image + " > " + list + " 2>/dev/null"))
        GTEST_SKIP() << "no loop device or mkfs.ext2 here";
    const Bytes name = ReadFileBytes(list);
    const wxString device = wxString(reinterpret_cast<const char*>(name.data()), name.size()).Trim();
    ASSERT_TRUE(wxMkdir(folder.Path("mnt")));
    const wxString outputBase = folder.Path("mnt/out");
    const ChildOutcome child = InChild([&](Report& report) {
        if (const std::string failed = MountPrivately(device, folder.Path("mnt"), "ext2"); !failed.empty()) {
            report.Set("skip", failed);
            return;
        }
        ExtractionSettings settings;
        settings.inputPath = device;
        settings.outputPath = outputBase + ".jpg";
        ExtractionCounters counters;
        StopAtOnce hooks;
        LogCapture log;
        const wxString summary = RunExtraction(settings, counters, outputBase, hooks);
        ReportRun(report, summary, counters, log, folder.Path("mnt"));
    });
    Shell("losetup -d " + device.ToStdString());
    ASSERT_EQ(child.exitCode, 0) << "signal " << child.signal;
    if (child.report.Has("skip"))
        GTEST_SKIP() << child.report.Get("skip");
    EXPECT_EQ(child.report.Get("errors"), "Error - The output folder lies on the device being scanned; writing "
                                          "there would overwrite the data being recovered:\n" +
                                              outputBase.ToStdString() + "\n");
    EXPECT_EQ(child.report.Get("summary"), "");
    EXPECT_EQ(child.report.Get("outputs"), "");
}

// Another process appends images while the run scans: the run ends, and
// every output is a JPEG from its first bytes.
TEST(InputKinds, FileBeingWrittenByAnotherProcess)
{
    TempFolder folder;
    const wxString path = folder.Path("growing");
    WriteFileBytes(path, Concat({Baseline(), Filler(1 << 20, 1)}));
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Appends an image and some filler, over and over, for a while.
        const int fd = ::open(path.fn_str(), O_WRONLY | O_APPEND);
        const Bytes piece = Concat({Exif(), Filler(200000, 2)});
        for (int i = 0; i < 200 && fd >= 0; ++i) {
            if (::write(fd, piece.data(), piece.size()) < 0)
                break;
            ::usleep(2000);
        }
        ::_exit(0);
    }
    const ChildOutcome child = InChild(
        [&](Report& report) {
            LogCapture log;
            const RunResult run = RunOnFile(path, folder.Path("out"), ExtractionSettings());
            ReportRun(report, run.summary, run.counters, log, folder.Path());
        },
        120);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_EQ(child.exitCode, 0) << "signal " << child.signal << " (SIGALRM: the run did not end)";
    EXPECT_EQ(child.report.Get("errors"), "");
    EXPECT_GE(child.report.Number("files"), 1);
    for (const wxString& name : OutputNames(folder)) {
        const Bytes out = ReadFileBytes(folder.Path(name));
        ASSERT_GE(out.size(), 2u) << name;
        EXPECT_TRUE(out[0] == 0xFF && out[1] == 0xD8) << name;
    }
    EXPECT_EQ(ReadFileBytes(folder.Path("out00001.jpg")), Baseline());
}

}  // namespace

}  // namespace salvora
