// A run on several threads (--threads) gives what the run on one thread
// gives: the same files under the same names, the same records in the same
// order, the same report and summary, whatever the number of threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ComparableReport.h"
#include "EngineRun.h"
#include "EvidenceFiles.h"
#include "LogCapture.h"
#include "PhoneFiles.h"
#include "TempFolder.h"
#include "ThreadedRun.h"

namespace salvora {

namespace {

constexpr int64_t kChunk = 64 << 10;  // the chunk size of inputs this small

// Pictures in filler over six chunks: one across a chunk border, a photo whose
// thumbnail's header lies exactly on a border, a header exactly on another, a
// header whose four bytes straddle a third, a cut-off photo and one that does
// not decode.
Bytes MakeInput()
{
    const Bytes baseline = FixtureBytes("baseline.jpg");
    const Bytes exif = FixtureBytes("exif_thumbnail.jpg");
    const Bytes progressive = FixtureBytes("progressive.jpg");
    Bytes undecodable = baseline;
    const uint8_t frame[] = {0xFF, 0xC0};
    *(std::search(undecodable.begin(), undecodable.end(), std::begin(frame), std::end(frame)) + 4) = 0;
    const uint8_t soi[] = {0xFF, 0xD8, 0xFF};
    const size_t thumbnail = static_cast<size_t>(std::search(exif.begin() + 1, exif.end(), std::begin(soi),
                                                             std::end(soi)) - exif.begin());
    Bytes input = Filler(kChunk - 700, 1);
    input = Concat({input, baseline});  // across the first border
    input = Concat({input, Filler(static_cast<size_t>(2 * kChunk) - thumbnail - input.size(), 2), exif});
    input = Concat({input, Filler(static_cast<size_t>(3 * kChunk) - input.size(), 3), progressive});
    input = Concat({input, Filler(static_cast<size_t>(4 * kChunk) - 2 - input.size(), 4), FixtureBytes("restart.jpg")});
    input = Concat({input, Filler(5000, 5), Bytes(progressive.begin(), progressive.begin() + 700), Filler(300, 6),
                    FromHex("FF D8 FF 41"), Filler(3000, 7), undecodable, Filler(70000, 8),
                    FixtureBytes("exif_camera.jpg"), Filler(900, 9)});
    return input;
}

struct Outcome {
    wxString summary;
    std::vector<std::string> files;
    std::vector<std::string> contents;
    std::string report;
    // What the hooks heard, the folder taken out: the images started, in
    // order, then those done, in order (a record waits for its digests, so
    // how the two interleave depends on the digest thread's pace).
    std::vector<wxString> images;
};

Outcome RunIn(const TempFolder& folder, const wxString& input, ExtractionSettings settings)
{
    settings.inputPath = input;
    settings.outputPath = folder.Path("out.jpg");
    settings.reportPath = folder.Path("report.xml");
    ExtractionCounters counters;
    RecordingHooks hooks;
    Outcome outcome{RunExtraction(settings, counters, folder.Path("out"), hooks), {}, {},
                    ComparableReport(folder, "report.xml", false), {}};
    for (const char* kind : {"started", "done"})
        for (wxString image : hooks.images)
            if (image.StartsWith(kind)) {
                image.Replace(folder.Path(""), "");
                outcome.images.push_back(image);
            }
    for (const std::string& name : folder.Files())
        if (name != "report.xml") {
            outcome.files.push_back(name);
            outcome.contents.push_back(folder.Read(name));
        }
    return outcome;
}

// Files, names, contents, what the hooks heard, the report and the summary.
void ExpectSame(const Outcome& got, const Outcome& expected)
{
    EXPECT_EQ(got.summary, expected.summary);
    EXPECT_EQ(got.files, expected.files);
    EXPECT_TRUE(got.contents == expected.contents);
    EXPECT_EQ(got.images, expected.images);
    EXPECT_EQ(got.report, expected.report);
}

}  // namespace

TEST(ThreadedRun, EveryNumberOfThreadsGivesWhatOneThreadGives)
{
    TempFolder inputFolder;
    const wxString input = inputFolder.Path("in.bin");
    const Bytes bytes = MakeInput();
    WriteFileBytes(input, bytes);
    ASSERT_EQ(ChunkSizeFor(static_cast<int64_t>(bytes.size()), 2), kChunk);
    const std::vector<std::pair<const char*, std::function<void(ExtractionSettings&)>>> cases = {
        {"plain", [](ExtractionSettings&) {}},
        {"complete only", [](ExtractionSettings& s) { s.completeOnly = true; }},
        {"size, pixel and junk filters",
         [](ExtractionSettings& s) {
             s.minSize = 400;
             s.minWidth = 20;
             s.minHeight = 20;
             s.dropJunk = true;
         }},
        {"report only, complete only",
         [](ExtractionSettings& s) {
             s.reportOnly = true;
             s.completeOnly = true;
         }},
        {"segmented", [](ExtractionSettings& s) {
             s.segmented = true;
             s.segmentSize = 1000;
             s.gapSize = 10;
         }},
    };
    for (const auto& [name, change] : cases) {
        ExtractionSettings base;
        change(base);
        TempFolder one;
        const Outcome expected = RunIn(one, input, base);
        ASSERT_GE(expected.images.size(), 8u) << name;
        for (int threads : {2, 3, 7}) {
            SCOPED_TRACE(testing::Message() << name << ", " << threads << " threads");
            ExtractionSettings settings = base;
            settings.threads = threads;
            TempFolder folder;
            LogCapture log;
            const Outcome got = RunIn(folder, input, settings);
            ExpectSame(got, expected);
            EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
        }
    }
}

// Files taken whole across chunk borders: a phone photo whose gain map
// starts in the chunk after its header's, one whose later image starts three
// chunks after (a main image with large comment segments), and one whose
// maker's trailer holds a picture in the next chunk. The chunk holding such
// a later image knows nothing of the file; the writer has it carved again
// knowing it, as the run on one thread knows it.
TEST(ThreadedRun, FilesTakenWholeAcrossChunkBordersGiveWhatOneThreadGives)
{
    const Bytes baseline = FixtureBytes("baseline.jpg");
    Bytes bigMain = FromHex("FF D8");
    for (int i = 0; i < 3; ++i)
        bigMain = Concat({bigMain, FromHex("FF FE FF FF"), Filler(65533, 20 + i)});
    bigMain = Concat({bigMain, Bytes(baseline.begin() + 2, baseline.end())});
    const Bytes near = MultiPictureFile(baseline, {{FixtureBytes("progressive.jpg"), 0}});
    const Bytes far = MultiPictureFile(bigMain, {{FixtureBytes("restart.jpg"), 0}, {baseline, 0}});
    Bytes bytes = Concat({Filler(static_cast<size_t>(kChunk) - near.size() / 2, 1), near, Filler(900, 2), far,
                          Filler(700, 3), FixtureBytes("exif_thumbnail.jpg"), Filler(5000, 4),
                          FixtureBytes("exif_camera.jpg"),
                          MakerTrailer({{0x0a01, "Taken_At", Filler(13, 5)},
                                        {0x0b40, "Depth", Filler(static_cast<size_t>(kChunk), 6)},
                                        {0x0b41, "DualShot_1", baseline}}),
                          Filler(300, 7)});
    ASSERT_EQ(ChunkSizeFor(static_cast<int64_t>(bytes.size()), 2, true), kChunk);
    TempFolder inputFolder;
    const wxString input = inputFolder.Path("in.bin");
    WriteFileBytes(input, bytes);
    for (const bool completeOnly : {false, true}) {
        ExtractionSettings base;
        base.wholeFiles = true;
        base.completeOnly = completeOnly;
        TempFolder one;
        const Outcome expected = RunIn(one, input, base);
        ASSERT_NE(expected.summary.Find("Filtered 4 images."), wxNOT_FOUND) << expected.summary;
        for (int threads : {2, 3, 7}) {
            SCOPED_TRACE(testing::Message() << (completeOnly ? "complete only, " : "") << threads << " threads");
            ExtractionSettings settings = base;
            settings.threads = threads;
            TempFolder folder;
            LogCapture log;
            const Outcome got = RunIn(folder, input, settings);
            ExpectSame(got, expected);
            EXPECT_TRUE(log.records.empty()) << log.records[0].text;
        }
    }
}

// A split raw image is read part by part with plain reads: its chunks go to
// the threads as a single file's do, a missing part included (scanned as
// zeros, said once, as on one thread).
TEST(ThreadedRun, ASplitImageGivesWhatOneThreadGives)
{
    const Bytes bytes = MakeInput();
    const size_t part = static_cast<size_t>(2 * kChunk) + 1000;
    const auto everythingSaid = [](const LogCapture& log) {
        std::vector<wxString> said;
        for (const LogCapture::Record& record : log.records)
            said.push_back(wxString::Format("%lu: %s", static_cast<unsigned long>(record.level), record.text));
        return said;
    };
    ASSERT_GT(bytes.size(), 2 * part);
    for (const bool middleMissing : {false, true}) {
        SCOPED_TRACE(middleMissing ? "the middle part missing" : "every part there");
        TempFolder inputFolder;
        WriteFileBytes(inputFolder.Path("in.001"), Bytes(bytes.begin(), bytes.begin() + long(part)));
        if (!middleMissing)
            WriteFileBytes(inputFolder.Path("in.002"), Bytes(bytes.begin() + long(part), bytes.begin() + long(2 * part)));
        WriteFileBytes(inputFolder.Path("in.003"), Bytes(bytes.begin() + long(2 * part), bytes.end()));
        const wxString input = inputFolder.Path("in.001");
        ExtractionSettings base;
        base.completeOnly = true;
        TempFolder one;
        std::vector<wxString> said;
        Outcome expected;
        {
            LogCapture oneLog;
            expected = RunIn(one, input, base);
            said = everythingSaid(oneLog);
        }
        EXPECT_EQ(said.empty(), !middleMissing);
        ASSERT_GE(expected.images.size(), middleMissing ? 4u : 8u);
        for (int threads : {2, 3}) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            ExtractionSettings settings = base;
            settings.threads = threads;
            TempFolder folder;
            LogCapture log;
            const Outcome got = RunIn(folder, input, settings);
            ExpectSame(got, expected);
            EXPECT_EQ(everythingSaid(log), said);
        }
    }
}

// An Expert Witness set is read on every thread, each through a library
// handle of its own: the same outputs, records, report and summary as on one
// thread, and nothing said (no word of a run on one thread). Also a set of
// chunks larger than what one thread decodes at once (4096 sectors).
using ThreadedEvidenceSet = EvidenceSetTest;

TEST_F(ThreadedEvidenceSet, GivesWhatOneThreadGives)
{
    const std::vector<wxString> large = MakeEvidenceSet(folder.Path("disk.raw"), folder.Path("large"), "", 4096);
    ASSERT_EQ(large.size(), 1u);
    for (const int kind : {0, 1, 2}) {
        const wxString input = kind == 2 ? large[0] : segments[0];
        ExtractionSettings base;
        base.completeOnly = kind == 1;
        TempFolder one;
        Outcome expected;
        {
            LogCapture log;
            expected = RunIn(one, input, base);
            EXPECT_TRUE(log.records.empty()) << log.records[0].text;
        }
        ASSERT_GE(expected.files.size(), media.images.size());
        for (int threads : {2, 3, 7}) {
            SCOPED_TRACE(testing::Message() << (kind == 1 ? "complete only, " : kind == 2 ? "large chunks, " : "")
                                            << threads << " threads");
            ExtractionSettings settings = base;
            settings.threads = threads;
            TempFolder many;
            LogCapture log;
            ExpectSame(RunIn(many, input, settings), expected);
            EXPECT_TRUE(log.records.empty()) << log.records[0].text;
        }
    }
}

TEST(ThreadedRun, SettingsThatCannotBeSplitRunOnOneThreadAndSaySoOnce)
{
    TempFolder inputFolder;
    const wxString input = inputFolder.Path("in.bin");
    WriteFileBytes(input, MakeInput());
    ExtractionSettings base;
    base.skipDuplicates = true;
    TempFolder one;
    const Outcome expected = RunIn(one, input, base);
    base.threads = 4;
    TempFolder folder;
    LogCapture log;
    const Outcome got = RunIn(folder, input, base);
    EXPECT_EQ(got.files, expected.files);
    EXPECT_EQ(got.images, expected.images);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].Find("--skip-duplicates cannot be split over threads yet; this run uses one thread"),
              wxNOT_FOUND)
        << log.Messages()[0];
}

// Stopped early, a run on threads leaves only numbered outputs: what the
// threads carved ahead of the last chunk written is removed.
TEST(ThreadedRun, AnInterruptedRunLeavesNoChunkOutputs)
{
    TempFolder inputFolder;
    const wxString input = inputFolder.Path("in.bin");
    WriteFileBytes(input, MakeInput());
    for (int cancelAfter : {0, 1, 2, 4}) {
        TempFolder folder;
        ExtractionSettings settings;
        settings.inputPath = input;
        settings.outputPath = folder.Path("out.jpg");
        settings.reportPath = folder.Path("report.xml");
        settings.threads = 3;
        ExtractionCounters counters;
        RecordingHooks hooks;
        hooks.cancelAfter = cancelAfter;
        RunExtraction(settings, counters, folder.Path("out"), hooks);
        EXPECT_TRUE(counters.cancelled) << cancelAfter;
        for (const std::string& name : folder.Files())
            EXPECT_EQ(name.find("at0x"), std::string::npos) << name;
        EXPECT_NE(folder.Read("report.xml").find("status=\"interrupted\""), std::string::npos);
    }
}

}  // namespace salvora
