// The same faults seen from the console program: its messages, its summary
// and its exit status when the disk fills up, when the input or an output
// name is a FIFO or the output would be the input, with extreme segment sizes, and its peak
// memory on a forged frame header under complete-only.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <wx/filefn.h>

#include "FaultSupport.h"
#include "ProgramRun.h"

namespace salvora {

namespace {

// Loaded on first use and shared by the tests below, which embed it in their inputs and compare
// output files with it.
const Bytes& Baseline() { static const Bytes b = FixtureBytes("baseline.jpg"); return b; }

TEST(Console, DiskFullStopsWithWriteErrorAndSummary)
{
    TempFolder folder;
    // This image has to encode to more than 64 KiB so that the limit cuts it, while the baseline
    // images around it must not matter to the limit. The filler holds no FF D8 FF, so the header
    // counts in the summary come from the three images alone.
    const Bytes large = NoisyJpeg(600, 400);
    WriteFileBytes(folder.Path("in"), Concat({Baseline(), Filler(100, 1), large, Filler(100, 2), Baseline()}));
    const ChildOutcome child = InChild([&](Report& report) {
        // Inherited by the program: past 64 KiB its writes fail with EFBIG.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 65536 bytes, and a lowered hard limit cannot be raised
        // again by an ordinary process, so it is set in the child and not in the test process.
        // With SIGXFSZ at its default action the program would be killed at the limit and no
        // message or summary would appear.
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const ProgramResult r = RunSalvoracmd({"-q", "in", "out.jpg"}, folder.Path());
        report.Set("status", r.exitStatus);
        report.Set("out", r.out);
        report.Set("err", r.err);
    });
    ASSERT_EQ(child.exitCode, 0) << "signal " << child.signal;
    const Report& r = child.report;
    // A write error still ends with status 0; the failure shows only in the error text and the
    // counts.
    EXPECT_EQ(r.Number("status"), 0);
    EXPECT_EQ(r.Get("err"), "Error: Error Writing to File:\n" + (folder / "out00002.jpg") +
                                "\nThe file stays cut short at 65536 of " + std::to_string(large.size()) +
                                " bytes (File too large).\n");
    // The cut file counts as extracted but not as complete. The third image adds no header because
    // the run stops at the failed write.
    EXPECT_EQ(r.Get("out"), "\nFound 2 Headers.\nExtracted 2 files.\nFound 1 complete image files.\n");
    EXPECT_FALSE(wxFileExists(folder.Path("out00003.jpg")));
}

TEST(Console, RefusalsAndExtremeSettings)
{
    TempFolder folder;
    WriteFileBytes(folder.Path("in"), Concat({Filler(300, 1), Baseline()}));
    // With output name pic.jpg the first numbered name is this very file, so it serves as input
    // and forbidden output at once.
    WriteFileBytes(folder.Path("pic00001.jpg"), Baseline());
    ASSERT_EQ(::mkfifo(folder.Path("fifo").fn_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(folder.Path("f00001.jpg").fn_str(), 0644), 0);
    const std::string summaryOne = "\nFound 1 Headers.\nExtracted 1 files.\nFound 1 complete image files.\n";
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string err;
        std::string out;
    } cases[] = {
        {"FIFO input", {"-q", "fifo"},
         "Error: Error - Not a file or disk that can be scanned:\n" + (folder / "fifo") + "\n", "\n\n"},
        {"output name is the input", {"-q", "pic00001.jpg", "pic.jpg"},
         "Error: Error - The output file is the input file and will not be overwritten; its number is skipped:\n" +
             (folder / "pic00001.jpg") + "\n",
         summaryOne},
        {"FIFO at the output name", {"-q", "in", "f.jpg"},
         "Error: Error - The output name is a FIFO, not a regular file, and will not be written:\n" +
             (folder / "f00001.jpg") + "\n",
         "\nFound 1 Headers.\nExtracted 0 files.\nFound 0 complete image files.\n"},
        {"segment size 4294967295", {"-q", "-s", "-b", "4294967295", "in", "a.jpg"}, "", summaryOne},
        {"segment size 4294967295, reverse", {"-q", "-s", "-r", "-b", "4294967295", "-g", "0", "in", "b.jpg"}, "", summaryOne},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FileState before = StateOf(folder.Path("pic00001.jpg"));
        const ProgramResult r = RunSalvoracmd(c.args, folder.Path());
        // Opening a FIFO that has no peer can block forever, so a missing check would show here as
        // a timeout.
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(StateOf(folder.Path("pic00001.jpg")), before);
    }
}

// A frame header claiming 30000 x 30000 progressive pixels under -c: the
// program stays far below 1 GiB and drops the image, keeping the real one.
TEST(Console, ForgedFrameUnderCompleteOnlyStaysBounded)
{
    TempFolder folder;
    Bytes forged = FixtureBytes("progressive.jpg");
    for (size_t i = 0; i + 9 < forged.size(); ++i)
        if (forged[i] == 0xFF && forged[i + 1] == 0xC2) {
            // Height is at i + 5 and i + 6, width at i + 7 and i + 8, high byte first. 30000
            // splits into 117 and 48, as 117 * 256 + 48 = 30000.
            forged[i + 5] = forged[i + 7] = 30000 >> 8;
            forged[i + 6] = forged[i + 8] = 30000 & 0xFF;
            break;
        }
    WriteFileBytes(folder.Path("in"), Concat({forged, Filler(500, 1), Baseline()}));
    const ChildOutcome child = InChild([&](Report& report) {
        const ProgramResult r = RunSalvoracmd({"-q", "-c", "in", "out.jpg"}, folder.Path());
        rusage usage{};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        report.Set("status", r.exitStatus);
        report.Set("out", r.out);
        report.Set("err", r.err);
        // RUSAGE_CHILDREN covers the waited-for children of this fresh child, so other tests'
        // processes stay out of the figure. Linux gives ru_maxrss in KiB; the division makes it
        // MiB, and the bound of 1024 below is 1 GiB.
        report.Set("peak", usage.ru_maxrss / 1024);
    });
    ASSERT_EQ(child.exitCode, 0) << "signal " << child.signal;
    EXPECT_EQ(child.report.Number("status"), 0);
    EXPECT_EQ(child.report.Get("err"), "");
    EXPECT_EQ(child.report.Get("out"), "\nFound 2 Headers.\nExtracted 1 files.\nFound 1 complete image files.\n");
    EXPECT_LT(child.report.Number("peak"), 1024);
    // The dropped image uses up no number, so the real one gets 00001.
    EXPECT_EQ(ReadFileBytes(folder.Path("out00001.jpg")), Baseline());
}

}  // namespace

}  // namespace salvora
