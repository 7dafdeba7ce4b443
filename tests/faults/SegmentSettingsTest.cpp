// Segment settings at and past their limits: sizes of 0 and 4294967295, a
// gap not smaller than the segment, one usable byte per segment. Each run
// either is refused with a clear message, or runs with bounded memory and
// writes only outputs that start with FF D8.
#include <gtest/gtest.h>

#include "FaultSupport.h"

namespace salvora {

namespace {

struct SegmentCase {
    const char* name;
    uint32_t segmentSize;
    uint32_t gapSize;
    bool reverse;
    const char* refusal;  // nullptr: the run goes ahead
};

const SegmentCase kSegmentCases[] = {
    {"HugeSegment", 4294967295u, 152, false, nullptr},
    {"HugeSegmentReverse", 4294967295u, 152, true, nullptr},
    {"HugeSegmentNoGap", 4294967295u, 0, false, nullptr},
    {"HugeGapJustSmaller", 4294967295u, 4294967294u, false,
     "Error - Segment size (4294967295) must be at least 2 larger than gap size (4294967294)."},
    {"BothHuge", 4294967295u, 4294967295u, false,
     "Error - Segment size (4294967295) must be larger than gap size (4294967295)."},
    {"ZeroSegment", 0, 0, false, "Error - Segment size (0) must be larger than gap size (0)."},
    {"GapLargerThanSegment", 152, 8040, true, "Error - Segment size (152) must be larger than gap size (8040)."},
    // One usable byte per segment: the header's FF D8 can never be read back
    // together, so every output would start with something else.
    {"OneUsableByte", 2, 1, false, "Error - Segment size (2) must be at least 2 larger than gap size (1)."},
    {"OneUsableByteReverse", 9, 8, true, "Error - Segment size (9) must be at least 2 larger than gap size (8)."},
    {"SegmentOfOneByte", 1, 0, true, "Error - Segment size (1) must be at least 2 larger than gap size (0)."},
    // Forwards and without a gap, one byte per segment is plain reading.
    {"SegmentOfOneByteForwards", 1, 0, false, nullptr},
    {"TwoUsableBytes", 3, 1, false, nullptr},
    {"TwoUsableBytesReverse", 10, 8, true, nullptr},
};

void PrintTo(const SegmentCase& c, std::ostream* os) { *os << c.name; }

class SegmentSettings : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentSettings, RefusedOrBoundedWithJpegOutputs)
{
    const SegmentCase& c = GetParam();
    TempFolder folder;
    const Bytes exif = FixtureBytes("exif_thumbnail.jpg");
    WriteFileBytes(folder.Path("in"),
                   Concat({Filler(3000, 1), FixtureBytes("baseline.jpg"), Filler(5000, 2), exif, Filler(100, 3)}));

    const ChildOutcome child = InChild([&](Report& report) {
        ExtractionSettings settings;
        settings.segmented = true;
        settings.segmentSize = c.segmentSize;
        settings.gapSize = c.gapSize;
        settings.reverseOrder = c.reverse;
        LogCapture log;
        ExtractionCounters counters;
        const RunResult run = RunOnFile(folder.Path("in"), folder.Path("out"), settings);
        ReportRun(report, run.summary, run.counters, log, folder.Path());
    });
    ASSERT_EQ(child.exitCode, 0) << "signal " << child.signal;
    const Report& r = child.report;
    // The reader reads at most 1 MiB at a time, whatever the segment size.
    EXPECT_LT(child.peakRssMiB, 256);

    if (c.refusal) {
        EXPECT_EQ(r.Get("errors"), std::string(c.refusal) + "\n");
        EXPECT_EQ(r.Get("summary"), "");
        EXPECT_EQ(r.Get("outputs"), "");
        return;
    }
    EXPECT_EQ(r.Get("errors"), "");
    ASSERT_TRUE(r.Has("summary"));
    EXPECT_NE(r.Get("summary"), "");
    EXPECT_EQ(r.Number("headers"), 3);  // the image, the EXIF image, its thumbnail
    for (const wxString& name : OutputNames(folder)) {
        const Bytes out = ReadFileBytes(folder.Path(name));
        ASSERT_GE(out.size(), 2u) << name;
        EXPECT_TRUE(out[0] == 0xFF && out[1] == 0xD8) << name << " does not start with FF D8";
    }
    if (c.segmentSize == 4294967295u || (c.segmentSize == 1 && c.gapSize == 0)) {
        // The header's own segment spans the whole file, or the segments
        // follow each other without a gap: the same outputs as plain reading.
        EXPECT_EQ(ReadFileBytes(folder.Path("out00001.jpg")), FixtureBytes("baseline.jpg"));
        EXPECT_EQ(ReadFileBytes(folder.Path("out00002.jpg")), exif);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SegmentSettings, ::testing::ValuesIn(kSegmentCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace

}  // namespace salvora
