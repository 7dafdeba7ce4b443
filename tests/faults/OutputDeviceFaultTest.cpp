// Output folders on file systems that live on what the run scans, set up for
// real: a file system inside the scanned image file, mounted through a loop
// device at its offset, and a partition of a loop device (losetup -P), with
// the image file or the loop device itself scanned. Each is refused before
// anything is written. Loop devices and mounts need root; without them, or
// without partition support in the kernel, the tests skip and say why (the
// walk itself is tested everywhere on a tree the engine tests make).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "FaultSupport.h"
#include "PrivateMount.h"

namespace salvora {

namespace {

constexpr int64_t kPartitionStart = 1 << 20;  // sector 2048
constexpr int64_t kPartitionSize = 6 << 20;

class StopAtOnce : public RunHooks {
public:
    void ReportProgress(int64_t) override {}
    bool IsCancelled() override { return true; }
};

// An 8 MiB disk image: a partition table with one partition at 1 MiB that
// holds an ext2 file system, and a JPEG in the free space before it.
bool MakeDiskImage(const TempFolder& folder, std::string& why)
{
    if (::access("/dev/loop-control", F_OK) != 0) {
        why = "no /dev/loop-control here";
        return false;
    }
    const std::string image = folder / "disk.img", fs = folder / "fs.img";
    if (!Shell("truncate -s 6M " + fs + " && mkfs.ext2 -q -F " + fs + " >/dev/null 2>&1")) {
        why = "mkfs.ext2 cannot make a file system here";
        return false;
    }
    Bytes disk(8 << 20, 0);
    const Bytes jpeg = FixtureBytes("baseline.jpg");
    std::copy(jpeg.begin(), jpeg.end(), disk.begin() + 4096);
    // One primary partition of type 0x83 (Linux), by its first sector and length.
    uint8_t* entry = disk.data() + 446;
    entry[4] = 0x83;
    const uint32_t first = kPartitionStart / 512, count = kPartitionSize / 512;
    for (int i = 0; i < 4; ++i) {
        entry[8 + i] = static_cast<uint8_t>(first >> (8 * i));
        entry[12 + i] = static_cast<uint8_t>(count >> (8 * i));
    }
    disk[510] = 0x55;
    disk[511] = 0xAA;
    const Bytes fsBytes = ReadFileBytes(wxString::FromUTF8(fs));
    std::copy(fsBytes.begin(), fsBytes.end(), disk.begin() + kPartitionStart);
    WriteFileBytes(wxString::FromUTF8(image), disk);
    return true;
}

// A loop device over the image, detached again when the test ends.
class LoopDevice {
public:
    LoopDevice(const TempFolder& folder, const std::string& options)
    {
        const std::string list = folder / "loop-name";
        if (!Shell("losetup --find --show " + options + " " + (folder / "disk.img") + " > " + list + " 2>/dev/null"))
            return;
        const Bytes name = ReadFileBytes(wxString::FromUTF8(list));
        device = wxString(reinterpret_cast<const char*>(name.data()), name.size()).Trim();
    }
    ~LoopDevice()
    {
        if (!device.empty())
            Shell("losetup -d " + device.ToStdString());
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    wxString device;  ///< empty when none could be set up
};

// Mounts the file system at folder/mnt in a child of its own mount namespace
// and runs on the input into it; the report holds what the run said.
Report RunIntoMount(const TempFolder& folder, const wxString& fileSystem, const wxString& input)
{
    const wxString mnt = folder.Path("mnt");
    if (!wxDirExists(mnt))
        wxMkdir(mnt);
    const ChildOutcome child = InChild([&](Report& report) {
        if (const std::string failed = MountPrivately(fileSystem, mnt, "ext2"); !failed.empty()) {
            report.Set("skip", failed);
            return;
        }
        ExtractionSettings settings;
        settings.inputPath = input;
        settings.outputPath = mnt + "/out.jpg";
        ExtractionCounters counters;
        StopAtOnce hooks;
        LogCapture log;
        const wxString summary = RunExtraction(settings, counters, mnt + "/out", hooks);
        ReportRun(report, summary, counters, log, mnt);
    });
    EXPECT_EQ(child.exitCode, 0) << "signal " << child.signal;
    return child.report;
}

std::string Refusal(const TempFolder& folder, const std::string& reach)
{
    return "Error - The output folder lies on " + reach +
           "; writing there would overwrite the data being recovered:\n" + (folder / "mnt/out") + "\n";
}

// The user mounted the file system found inside the image being scanned
// (losetup --offset) and chose a folder in it for the output.
TEST(OutputOnInput, FileSystemInsideTheScannedFile)
{
    TempFolder folder;
    std::string why;
    if (!MakeDiskImage(folder, why))
        GTEST_SKIP() << why;
    const LoopDevice loop(folder, "--offset " + std::to_string(kPartitionStart) + " --sizelimit " +
                                      std::to_string(kPartitionSize));
    if (loop.device.empty())
        GTEST_SKIP() << "no loop device can be set up here";
    const Report r = RunIntoMount(folder, loop.device, folder.Path("disk.img"));
    if (r.Has("skip"))
        GTEST_SKIP() << r.Get("skip");
    EXPECT_EQ(r.Get("errors"), Refusal(folder, "a loop device backed by the file being scanned"));
    EXPECT_EQ(r.Get("summary"), "");
    EXPECT_EQ(r.Get("outputs"), "");
}

// The image set up as a disk with its partitions (losetup -P): the output on
// the partition, with the image file or the whole loop device scanned.
TEST(OutputOnInput, PartitionOfTheScannedDisk)
{
    TempFolder folder;
    std::string why;
    if (!MakeDiskImage(folder, why))
        GTEST_SKIP() << why;
    const LoopDevice loop(folder, "-P");
    if (loop.device.empty())
        GTEST_SKIP() << "no loop device can be set up here";
    const wxString partition = loop.device + "p1";
    if (!wxFileName::Exists(partition, wxFILE_EXISTS_ANY))
        GTEST_SKIP() << "the kernel made no partition device of " << loop.device
                     << " (no partition table support here)";
    const struct {
        const char* name;
        wxString input;
        std::string reach;
    } cases[] = {
        {"the image file scanned", folder.Path("disk.img"), "a partition of a loop device backed by the file being scanned"},
        {"the loop device scanned", loop.device, "a partition of the device being scanned"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Report r = RunIntoMount(folder, partition, c.input);
        if (r.Has("skip"))
            GTEST_SKIP() << r.Get("skip");
        EXPECT_EQ(r.Get("errors"), Refusal(folder, c.reach));
        EXPECT_EQ(r.Get("summary"), "");
        EXPECT_EQ(r.Get("outputs"), "");
    }
}

}  // namespace

}  // namespace salvora
