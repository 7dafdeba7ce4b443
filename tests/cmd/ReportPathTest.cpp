// The report never lands on what the run reads or writes: a segment of the
// evidence set or a part of the split image being read (found by identity,
// whatever the name), the file a loop device being read is backed by, a
// link, a device, a FIFO, a file of several names, the name of an image the
// run writes. Each is refused before anything is written, with its reason,
// and what stood at the name is as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filename.h>

#include "EvidenceFiles.h"
#include "FileBytes.h"
#include "ProgramRun.h"
#include "TempFolder.h"

namespace salvora {

namespace {

// What is at a name, link or not: its kind and, for a regular file, its bytes.
std::string StateAt(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return "missing";
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        return "link to " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    }
    if (!S_ISREG(st.st_mode))
        return "mode " + std::to_string(st.st_mode & S_IFMT);
    std::ifstream in(path, std::ios::binary);
    return "file " + std::string(std::istreambuf_iterator<char>(in), {});
}

bool Shell(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

}  // namespace

TEST(ReportPath, RefusedWhereItWouldWriteOverWhatTheRunReadsOrWrites)
{
    if (EwfAcquirePath().empty())
        GTEST_SKIP() << "ewfacquire (ewf-tools) is not installed";
    TempFolder folder;
    const EvidenceMedia media = MakeEvidenceMedia(2'600'000);
    WriteFileBytes(folder.Path("disk.raw"), media.bytes);
    ASSERT_EQ(MakeEvidenceSet(folder.Path("disk.raw"), folder.Path("disk"), "1MiB").size(), 3u);
    const std::string raw = folder.Read("disk.raw");
    folder.Write("split/disk.001", raw.substr(0, 1'000'000));
    folder.Write("split/disk.002", raw.substr(1'000'000));
    folder.Write("victim.bin", "what the link leads to");
    ASSERT_EQ(::symlink("victim.bin", folder.Path("link.xml").fn_str()), 0);
    folder.Write("named twice.bin", "a file with two names");
    ASSERT_EQ(::link(folder.Path("named twice.bin").fn_str(), folder.Path("hard.xml").fn_str()), 0);
    ASSERT_EQ(::mkfifo(folder.Path("fifo.xml").fn_str(), 0666), 0);
    // The EXIF fixture holds a thumbnail: with --embedded apart it is
    // written as embedded/out00002.jpg.
    folder.Write("photo.bin", ReadFixture("exif_thumbnail.jpg"));
    folder.Write("embedded/out00002.jpg", "a file of an earlier run");

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string target;  ///< what must stay as it was
        std::string message;
    };
    std::vector<Case> cases = {
        {"a later segment of the evidence set", {"-R", "disk.E02", "disk.E01", "out.jpg"}, "disk.E02",
         "The report file is a file of the evidence set being read"},
        {"the last segment, named through another path", {"-R", "split/../disk.E03", "disk.E01", "out.jpg"},
         "disk.E03", "The report file is a file of the evidence set being read"},
        {"a later part of the split image", {"-R", "split/disk.002", "split/disk.001", "out.jpg"},
         "split/disk.002", "The report file is a file of the evidence set being read"},
        {"a symbolic link", {"-R", "link.xml", "disk.raw", "out.jpg"}, "link.xml",
         "The report file is a symbolic link, not a regular file"},
        {"what the link leads to is untouched", {"-R", "link.xml", "disk.raw", "out.jpg"}, "victim.bin",
         "The report file is a symbolic link, not a regular file"},
        {"a file with two names", {"-R", "hard.xml", "disk.raw", "out.jpg"}, "named twice.bin",
         "The report file has more than one name"},
        {"a FIFO", {"-R", "fifo.xml", "disk.raw", "out.jpg"}, "fifo.xml", "The report file is a FIFO"},
        {"a device", {"-R", "/dev/null", "disk.raw", "out.jpg"}, "/dev/null", "The report file is a device"},
        {"an embedded image's name", {"-e", "apart", "-R", "embedded/out00002.jpg", "photo.bin", "out.jpg"},
         "embedded/out00002.jpg", "The report file has the name of an output file"},
    };

    // A loop device over the raw image, read as the input, with the report
    // named as its backing file.
    std::string loop;
    const std::string list = folder / "loop-name";
    if (Shell("losetup --find --show --read-only " + (folder / "disk.raw") + " > '" + list + "' 2>/dev/null")) {
        loop = wxString::FromUTF8(folder.Read("loop-name")).Trim().ToStdString();
        cases.push_back({"the backing file of the loop device read", {"-R", "disk.raw", loop, "out.jpg"},
                         "disk.raw", "The report file is the file a loop device being read is backed by"});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = c.target[0] == '/' ? c.target : folder / c.target;
        const std::string before = StateAt(target);
        std::vector<std::string> args = {"-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult run = RunSalvoracmd(args, folder.Path());
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(folder.Has("out00001.jpg"));
        EXPECT_EQ(StateAt(target), before);
    }
    if (!loop.empty())
        Shell("losetup -d " + loop);
    if (cases.size() == 9)
        std::cout << "[   NOTE   ] no loop device here: the loop-device case was not run\n";
}

}  // namespace salvora
