// The complete-only verdict on frame headers that claim huge pictures: the
// check stays below 1 GiB (measured as the peak resident memory of a child
// process that runs it), ends, and answers as the library's loader does
// wherever that loader itself fits in 1 GiB.
#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filefn.h>

#include "DecodeCheck.h"
#include "FaultSupport.h"

namespace salvora {

namespace {

constexpr long kMemoryBoundMiB = 1024;

// The image with its frame header (SOF0/1/2) claiming another size.
Bytes WithFrameSize(Bytes jpeg, uint16_t width, uint16_t height)
{
    for (size_t i = 0; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC1 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<uint8_t>(height);
            jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<uint8_t>(width);
            return jpeg;
        }
    throw std::runtime_error("no frame header");
}

// The first marker `from` turned into `to` (FF from -> FF to).
Bytes WithMarker(Bytes jpeg, uint8_t from, uint8_t to)
{
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == from) {
            jpeg[i + 1] = to;
            return jpeg;
        }
    throw std::runtime_error("no such marker");
}

// The image up to and including its first start-of-scan header.
Bytes CutAfterScanHeader(const Bytes& jpeg)
{
    for (size_t i = 0; i + 3 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            return Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(i + 2 + jpeg[i + 2] * 256 + jpeg[i + 3]));
    throw std::runtime_error("no scan");
}

const Bytes& Baseline() { static const Bytes b = FixtureBytes("baseline.jpg"); return b; }
const Bytes& Progressive() { static const Bytes b = FixtureBytes("progressive.jpg"); return b; }

struct Verdict {
    bool decodes = false;
    long peakMiB = 0;
};

// Our check, from memory or from a file, in a child of its own.
Verdict CheckInChild(const Bytes& jpeg, bool fromFile)
{
    TempFolder folder;
    const wxString path = folder.Path("image.jpg");
    if (fromFile)
        WriteFileBytes(path, jpeg);
    const ChildOutcome child = InChild([&](Report& report) {
        report.Set("decodes", (fromFile ? ImageFileDecodes(path) : ImageDecodes(jpeg.data(), jpeg.size())) ? 1 : 0);
    });
    EXPECT_EQ(child.exitCode, 0) << "signal " << child.signal;
    return {child.report.Number("decodes") == 1, child.peakRssMiB};
}

// The library's own image loader, unbounded: the reference verdict.
Verdict LoaderInChild(const Bytes& jpeg)
{
    const ChildOutcome child = InChild([&](Report& report) {
        wxLogNull quiet;
        wxMemoryInputStream stream(jpeg.data(), jpeg.size());
        wxImage image;
        image.SetLoadFlags(image.GetLoadFlags() & ~wxImage::Load_Verbose);
        report.Set("decodes", image.LoadFile(stream, wxBITMAP_TYPE_ANY) && image.IsOk() ? 1 : 0);
    });
    EXPECT_EQ(child.exitCode, 0) << "signal " << child.signal;
    return {child.report.Number("decodes") == 1, child.peakRssMiB};
}

struct ForgedFrame {
    const char* name;
    bool progressive;
    uint16_t width, height;
    bool decodes;
};

void PrintTo(const ForgedFrame& c, std::ostream* os) { *os << c.name; }

// The fixtures hold a few hundred bytes of scan data: past them the library
// warns that the data ended early and fills the rest, which still decodes;
// a progressive image keeps every coefficient in memory, which past the
// check's limit is refused before anything is allocated.
const ForgedFrame kForgedFrames[] = {
    {"Baseline30000", false, 30000, 30000, true},
    // 4.3 giga pixels from 1.5 KB: past the check's budget (DecodeCheck.h),
    // not kept. Decoding it took a second, so a megabyte of them took hours.
    {"Baseline65500", false, 65500, 65500, false},
    {"Baseline65535", false, 65535, 65535, false},  // past the library's largest dimension
    {"BaselineWide", false, 65500, 1, true},
    {"Progressive12000", true, 12000, 12000, true},  // about 430 MiB of coefficients: within the limit
    {"Progressive30000", true, 30000, 30000, false},
    {"Progressive65535", true, 65535, 65535, false},
};

class ForgedFrameHeader : public ::testing::TestWithParam<ForgedFrame> {};

TEST_P(ForgedFrameHeader, BoundedMemoryAndHonestVerdict)
{
    const ForgedFrame& c = GetParam();
    const Bytes jpeg = WithFrameSize(c.progressive ? Progressive() : Baseline(), c.width, c.height);
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "judged from its file" : "judged in memory");
        const Verdict v = CheckInChild(jpeg, fromFile);
        EXPECT_EQ(v.decodes, c.decodes);
        EXPECT_LT(v.peakMiB, kMemoryBoundMiB);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, ForgedFrameHeader, ::testing::ValuesIn(kForgedFrames),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Frames too large for the loader's path but on which the loader itself
// still fits in 1 GiB: the direct decoder must agree with it, on sound and
// on broken data.
TEST(DecodeCheck, SameVerdictAsTheLoaderWhereTheLoaderFits)
{
    const Bytes big = WithFrameSize(Baseline(), 12000, 12000);
    const Bytes bigProgressive = WithFrameSize(Progressive(), 9000, 9000);
    const struct {
        const char* name;
        Bytes jpeg;
    } cases[] = {
        {"baseline 12000x12000", big},
        {"baseline 16384x16384", WithFrameSize(Baseline(), 16384, 16384)},
        {"progressive 9000x9000", bigProgressive},
        {"Huffman tables missing", WithMarker(big, 0xC4, 0xFE)},
        {"cut after the scan header", CutAfterScanHeader(big)},
        {"no scan at all", Bytes(big.begin(), big.begin() + 400)},
        {"progressive scans under a baseline frame", WithMarker(bigProgressive, 0xC2, 0xC0)},
        {"progressive, Huffman tables missing", WithMarker(bigProgressive, 0xC4, 0xFE)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Verdict loader = LoaderInChild(c.jpeg);
        ASSERT_LT(loader.peakMiB, kMemoryBoundMiB) << "the case must fit the loader in 1 GiB";
        const Verdict ours = CheckInChild(c.jpeg, false);
        EXPECT_EQ(ours.decodes, loader.decodes);
        EXPECT_LT(ours.peakMiB, kMemoryBoundMiB);
    }
}

// The image with `count` copies of its last scan header, without data,
// before its end of image: each is a pass over every coefficient.
Bytes WithEmptyScans(const Bytes& jpeg, size_t count)
{
    size_t last = 0;
    for (size_t i = 0; i + 3 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            last = i;
    const Bytes scan(jpeg.begin() + static_cast<long>(last),
                     jpeg.begin() + static_cast<long>(last + 2 + jpeg[last + 2] * 256 + jpeg[last + 3]));
    Bytes out(jpeg.begin(), jpeg.end() - 2);
    for (size_t k = 0; k < count; ++k)
        out.insert(out.end(), scan.begin(), scan.end());
    out.insert(out.end(), jpeg.end() - 2, jpeg.end());
    return out;
}

// Crafted frames that would make the check cost without bound get the
// verdict OverBudget, judged in memory and from a file, and the work spent
// before the verdict is bounded by the budget (a progressive frame stops
// after the scans the budget allows). Sound images of the same sizes stay
// within it.
TEST(DecodeCheck, BudgetOnCraftedFrames)
{
    const Bytes big = WithFrameSize(Progressive(), 6000, 6000);
    const struct {
        const char* name;
        Bytes jpeg;
        DecodeVerdict verdict;
    } cases[] = {
        {"baseline 65500x65500 in 1.5 KB", WithFrameSize(Baseline(), 65500, 65500), DecodeVerdict::OverBudget},
        {"progressive 6000x6000, 990 empty scans", WithEmptyScans(big, 990), DecodeVerdict::OverBudget},
        {"progressive 6000x6000, 20 empty scans", WithEmptyScans(big, 20), DecodeVerdict::Decodes},
        {"baseline 30000x30000", WithFrameSize(Baseline(), 30000, 30000), DecodeVerdict::Decodes},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(folder.Path("image.jpg"), c.jpeg);
        // In a child, as the other checks here: the decoder's memory stays out
        // of this process, whose children measure their peak.
        const ChildOutcome child = InChild([&](Report& report) {
            report.Set("memory", static_cast<long long>(JudgeImage(c.jpeg.data(), c.jpeg.size())));
            report.Set("file", static_cast<long long>(JudgeImageFile(folder.Path("image.jpg"))));
        });
        ASSERT_EQ(child.exitCode, 0) << "signal " << child.signal;
        EXPECT_EQ(child.report.Number("memory"), static_cast<long long>(c.verdict));
        EXPECT_EQ(child.report.Number("file"), static_cast<long long>(c.verdict));
        EXPECT_LT(child.peakRssMiB, kMemoryBoundMiB);
    }
}

// A whole complete-only run over forged images stays bounded, keeps what
// decodes and numbers the kept files without holes.
TEST(DecodeCheck, CompleteOnlyRunOverForgedFrames)
{
    TempFolder folder;
    const Bytes forged = WithFrameSize(Baseline(), 30000, 30000);
    WriteFileBytes(folder.Path("in"), Concat({Filler(500, 1), Baseline(), Filler(700, 2), forged, Filler(300, 3),
                                              WithFrameSize(Progressive(), 65500, 65500), Filler(200, 4),
                                              Baseline()}));
    const ChildOutcome child = InChild([&](Report& report) {
        ExtractionSettings settings;
        settings.completeOnly = true;
        LogCapture log;
        const RunResult run = RunOnFile(folder.Path("in"), folder.Path("out"), settings);
        ReportRun(report, run.summary, run.counters, log, folder.Path());
    });
    ASSERT_EQ(child.exitCode, 0) << "signal " << child.signal;
    EXPECT_LT(child.peakRssMiB, kMemoryBoundMiB);
    EXPECT_EQ(child.report.Get("summary"), "Found 4 Headers.\nExtracted 3 files.\nFound 3 complete image files.");
    EXPECT_EQ(child.report.Get("errors"), "");
    EXPECT_EQ(ReadFileBytes(folder.Path("out00002.jpg")), forged);
    EXPECT_EQ(ReadFileBytes(folder.Path("out00003.jpg")), Baseline());
}

// An image too large to judge in memory is judged from its scratch file,
// read back. A scratch file that cannot be read back (here: made write-only
// by the umask, for an ordinary user) says nothing of the image: the run
// says what went wrong and keeps the image unjudged, its record saying why.
TEST(DecodeCheck, ScratchFileThatCannotBeReadBackLeavesTheImageUnjudged)
{
    // Larger than the 64 MiB held in memory: comment segments after the start.
    Bytes large(Baseline().begin(), Baseline().begin() + 2);
    const Bytes comment = Concat({FromHex("FF FE FF FF"), Bytes(65533, 0)});
    for (int k = 0; k < 1040; ++k)
        large.insert(large.end(), comment.begin(), comment.end());
    large.insert(large.end(), Baseline().begin() + 2, Baseline().end());
    TempFolder folder;
    folder.Write("in", std::string(large.begin(), large.end()));
    folder.MakeFolder("out");
    for (const bool reportOnly : {true, false}) {
        SCOPED_TRACE(reportOnly ? "report only" : "written");
        const ChildOutcome child = InChild([&](Report& report) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                report.Set("skip", std::string("cannot become an ordinary user: ") + std::strerror(errno));
                return;
            }
            ::umask(0477);  // new files: written by their owner, read by nobody
            ExtractionSettings settings;
            settings.completeOnly = true;
            settings.reportOnly = reportOnly;
            LogCapture log;
            const RunResult run = RunOnFile(folder.Path("in"), folder.Path("out/pic"), settings);
            report.Set("summary", run.summary);
            report.Set("errors", log.AllErrors());
            report.Set("records", static_cast<long long>(run.records.size()));
            if (!run.records.empty()) {
                const ImageRecord& r = run.records.front();
                report.Set("fate", static_cast<long long>(r.fate));
                report.Set("decodes", static_cast<long long>(r.decodes));
                report.Set("reason", r.reason);
            }
        });
        ASSERT_EQ(child.exitCode, 0) << "signal " << child.signal;
        if (child.report.Has("skip"))
            GTEST_SKIP() << child.report.Get("skip");
        EXPECT_EQ(child.report.Get("summary"), "Found 1 Headers.\nExtracted 1 files.\nFound 1 complete image files.");
        EXPECT_EQ(child.report.Get("errors"),
                  "Error - The decode check cannot read the image back from its scratch file (Permission denied); "
                  "the image is kept without a verdict:\n" + folder / "out/pic00001.jpg" + "\n");
        ASSERT_EQ(child.report.Number("records"), 1);
        EXPECT_EQ(child.report.Number("fate"), static_cast<long long>(ImageFate::Kept));
        EXPECT_EQ(child.report.Number("decodes"), static_cast<long long>(DecodeVerdict::NotChecked));
        EXPECT_EQ(child.report.Get("reason"), "unjudged: its scratch file could not be read back (Permission denied)");
        if (!reportOnly) {
            EXPECT_EQ(ReadFileBytes(folder.Path("out/pic00001.jpg")), large);
        }
        EXPECT_EQ(wxFileExists(folder.Path("out/pic00001.jpg")), !reportOnly);
    }
}

}  // namespace

}  // namespace salvora
