// The input is evidence: after any kind of run its content, size, times and
// inode are as before, and while the run reads it every descriptor open on
// it is read-only.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

#include "FaultSupport.h"

namespace salvora {

namespace {

// Looks at the process's open descriptors while the run is under way.
class DescriptorWatch : public RunHooks {
public:
    // Links under /proc/self/fd name the real file, so the path is resolved first; otherwise an
    // input given through a symbolic link would match no descriptor. If realpath fails, target
    // stays empty and nothing matches, which leaves open at 0.
    explicit DescriptorWatch(const wxString& input)
    {
        char resolved[PATH_MAX];
        if (::realpath(input.fn_str(), resolved))
            target = resolved;
    }
    void ReportProgress(int64_t) override
    {
        // One look per run: a second scan would count the same descriptor again and push open past
        // 1.
        if (looked)
            return;
        looked = true;
        DIR* dir = ::opendir("/proc/self/fd");
        // A failed opendir ends the loop at once with both counts at 0. The entries "." and ".."
        // are not links, so readlink fails on them and they are passed over below.
        while (dirent* e = dir ? ::readdir(dir) : nullptr) {
            char link[PATH_MAX];
            const std::string fd = e->d_name;
            // readlink writes no terminating null, so the string is built from the returned
            // length.
            const ssize_t n = ::readlink(("/proc/self/fd/" + fd).c_str(), link, sizeof link - 1);
            if (n <= 0 || std::string(link, static_cast<size_t>(n)) != target)
                continue;
            ++open;
            std::ifstream info("/proc/self/fdinfo/" + fd);
            std::string key, value;
            // fdinfo holds pairs of a key and a value, with the flags in octal: 0100002 masked
            // with O_ACCMODE gives 2, O_RDWR, and counts as writable, while 0100000 gives 0,
            // O_RDONLY.
            while (info >> key >> value)
                if (key == "flags:" && (std::strtol(value.c_str(), nullptr, 8) & O_ACCMODE) != O_RDONLY)
                    ++writable;
        }
        if (dir)
            ::closedir(dir);
    }
    std::string target;
    bool looked = false;
    int open = 0;
    int writable = 0;
};

TEST(InputUntouched, EveryKindOfRun)
{
    const Bytes exif = FixtureBytes("exif_thumbnail.jpg");
    const Bytes input = Concat({Filler(5000, 1), FixtureBytes("baseline.jpg"), Filler(8192, 2), exif,
                                Filler(3000, 3), FixtureBytes("progressive.jpg"), Filler(100, 4)});
    const struct {
        const char* name;
        ExtractionSettings settings;
        bool throughLink;
    } cases[] = {
        {"plain", ExtractionSettings(), false},
        {"segmented", [] { ExtractionSettings s; s.segmented = true; return s; }(), false},
        {"segmented, reverse", [] { ExtractionSettings s; s.segmented = true; s.reverseOrder = true; return s; }(), false},
        {"complete only", [] { ExtractionSettings s; s.completeOnly = true; return s; }(), false},
        {"EXIF headers, skips", [] { ExtractionSettings s; s.headerType = HeaderType::EXIF; s.skipFirstHeader = s.skipEverySecondHeader = true; return s; }(), false},
        {"through a symbolic link", ExtractionSettings(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        WriteFileBytes(folder.Path("evidence.bin"), input);
        ::sync();
        // Taken after the input is written, so that the test's own write is not part of the
        // comparison.
        const FileState before = StateOf(folder.Path("evidence.bin"));
        wxString path = folder.Path("evidence.bin");
        if (c.throughLink) {
            path = folder.Path("link.bin");
            ASSERT_EQ(::symlink(folder.Path("evidence.bin").fn_str(), path.fn_str()), 0);
        }
        ExtractionSettings settings = c.settings;
        settings.inputPath = path;
        settings.outputPath = folder.Path("out.jpg");
        ExtractionCounters counters;
        DescriptorWatch watch(path);
        LogCapture log;
        const wxString summary = RunExtraction(settings, counters, folder.Path("out"), watch);
        EXPECT_NE(summary, "");
        // This also gives the next check its meaning: with no progress call or no matching
        // descriptor, writable would be 0 as well.
        EXPECT_EQ(watch.open, 1) << "the input is opened once, while the run reads it";
        EXPECT_EQ(watch.writable, 0);
        // Compares the file itself, also when the run was given the link.
        EXPECT_EQ(StateOf(folder.Path("evidence.bin")), before);
    }
}

}  // namespace

}  // namespace salvora
