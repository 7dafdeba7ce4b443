// A run interrupted at any point and resumed from its report gives what the
// same run gives uninterrupted: the same files, records and summary.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>

#include "EngineRun.h"
#include "FragmentDisk.h"
#include "InputOpener.h"
#include "LogCapture.h"
#include "PhoneFiles.h"
#include "ResumeReader.h"
#include "TempFolder.h"

namespace salvora {

namespace {

// Images of every kind the filters and the embedded handling tell apart:
// duplicates, a photo with a thumbnail (twice), a chance header in plain
// data, a small picture, a cut-off photo, one that does not decode.
Bytes Input()
{
    const Bytes baseline = FixtureBytes("baseline.jpg");
    const Bytes exif = FixtureBytes("exif_thumbnail.jpg");
    const Bytes progressive = FixtureBytes("progressive.jpg");
    Bytes undecodable = baseline;
    const uint8_t frame[] = {0xFF, 0xC0};
    *(std::search(undecodable.begin(), undecodable.end(), std::begin(frame), std::end(frame)) + 4) = 0;
    return Concat({Filler(3000, 1), baseline, Filler(500, 2), exif, Filler(100, 3), baseline, Filler(200, 4),
                   FromHex("FF D8 FF 41"), Filler(300, 5), exif, Filler(50, 6), FixtureBytes("exif_camera.jpg"),
                   Filler(70, 7), undecodable, Filler(90, 8), Bytes(progressive.begin(), progressive.begin() + 700),
                   Filler(400, 9), baseline});
}

// Phone files a run that takes files whole takes whole: a gain-map file
// (its gain map is a header of its own too), a motion photo, a photo with
// a maker's trailer holding a picture of its own; and a plain photo.
Bytes PhoneInput()
{
    const Bytes baseline = FixtureBytes("baseline.jpg");
    const Bytes video = Mp4Video(2000);
    return Concat({Filler(500, 1), baseline, Filler(60, 2),
                   MultiPictureFile(baseline, {{FixtureBytes("progressive.jpg"), 0}}), Filler(80, 3),
                   WithXmp(FixtureBytes("exif_thumbnail.jpg"), MotionPhotoXmp(XmpForm::Elements, video.size())),
                   video, Filler(40, 4), FixtureBytes("exif_camera.jpg"),
                   MakerTrailer({{0x0a01, "Taken_At", Filler(13, 5)}, {0x0b40, "DualShot_1", baseline}}), Filler(30, 6)});
}

// The records of a report, with the folder of the run taken out of the names
// and without the run's events a record carries (the resume marker and the
// messages heard before it, which only the resumed run has).
std::vector<std::string> RecordsOf(const TempFolder& folder, const wxString& report)
{
    const std::string text = folder.Read(report);
    const std::string root = folder / "";
    std::vector<std::string> records;
    const std::regex record("<fileobject>[^]*?</fileobject>");
    const std::regex events("\\n *<salvora:(resumed [^>]*/>|message [^>]*>[^<]*</salvora:message>)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), record); it != std::sregex_iterator(); ++it) {
        std::string one = std::regex_replace(it->str(), events, "");
        for (size_t at; (at = one.find(root)) != std::string::npos;)
            one.erase(at, root.size());
        records.push_back(one);
    }
    return records;
}

// The first place two lists differ, told briefly; empty when they agree.
std::string FirstDifference(const std::vector<std::string>& got, const std::vector<std::string>& expected)
{
    for (size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
        const std::string a = i < got.size() ? got[i] : "(none)";
        const std::string b = i < expected.size() ? expected[i] : "(none)";
        if (a != b)
            return "item " + std::to_string(i) + ":\n" + a.substr(0, 600) + "\ninstead of\n" + b.substr(0, 600);
    }
    return std::string();
}

struct Outcome {
    wxString summary;
    std::vector<std::string> files;
    std::vector<std::string> contents;
    std::vector<std::string> records;
};

Outcome OutcomeIn(const TempFolder& folder, const wxString& summary)
{
    Outcome outcome{summary, {}, {}, RecordsOf(folder, "report.xml")};
    for (const std::string& name : folder.Files())
        if (name != "report.xml") {
            outcome.files.push_back(name);
            outcome.contents.push_back(folder.Read(name));
        }
    return outcome;
}

ExtractionSettings SettingsIn(const TempFolder& folder, const wxString& input, ExtractionSettings settings)
{
    settings.inputPath = input;
    settings.outputPath = folder.Path("out.jpg");
    settings.reportPath = folder.Path("report.xml");
    return settings;
}

}  // namespace

TEST(Resume, InterruptedAndResumedEqualsUninterrupted)
{
    TempFolder inputFolder;
    WriteFileBytes(inputFolder.Path("in.bin"), Input());
    WriteFileBytes(inputFolder.Path("phone.bin"), PhoneInput());
    WriteFileBytes(inputFolder.Path("disk.img"), MakeFragmentDisk().bytes);
    struct Case {
        const char* name;
        std::function<void(ExtractionSettings&)> change;
        const char* input = "in.bin";
        int every = 1;  // interrupted at every this many questions
    };
    const std::vector<Case> cases = {
        {"plain", [](ExtractionSettings&) {}},
        {"skip duplicates", [](ExtractionSettings& s) { s.skipDuplicates = true; }},
        {"size, pixel and junk filters",
         [](ExtractionSettings& s) {
             s.minSize = 400;
             s.minWidth = 20;
             s.minHeight = 20;
             s.dropJunk = true;
         }},
        {"embedded apart", [](ExtractionSettings& s) { s.embedded = EmbeddedImages::Apart; }},
        {"embedded apart, duplicates skipped",
         [](ExtractionSettings& s) {
             s.embedded = EmbeddedImages::Apart;
             s.skipDuplicates = true;
         }},
        {"embedded skipped", [](ExtractionSettings& s) { s.embedded = EmbeddedImages::Skip; }},
        {"complete only", [](ExtractionSettings& s) { s.completeOnly = true; }},
        {"every second header skipped", [](ExtractionSettings& s) { s.skipEverySecondHeader = true; }},
        {"segmented", [](ExtractionSettings& s) {
             s.segmented = true;
             s.segmentSize = 1000;
             s.gapSize = 10;
         }},
        // Files taken whole, on an input of phone files of their own.
        {"whole files", [](ExtractionSettings& s) { s.wholeFiles = true; }, "phone.bin"},
        {"whole files, embedded apart",
         [](ExtractionSettings& s) {
             s.wholeFiles = true;
             s.embedded = EmbeddedImages::Apart;
         },
         "phone.bin"},
        {"report only, duplicates skipped",
         [](ExtractionSettings& s) {
             s.reportOnly = true;
             s.skipDuplicates = true;
         }},
        // Photos stored in pieces: the resumed run knows the clusters the
        // images before held, the cluster size and how many were rejoined.
        {"rejoining pieces", [](ExtractionSettings& s) { s.fragments = true; }, "disk.img", 9},
    };
    for (const auto& [name, change, inputName, every] : cases) {
        const wxString input = inputFolder.Path(inputName);
        ExtractionSettings base;
        change(base);
        TempFolder whole;
        ExtractionCounters counters;
        RecordingHooks hooks;
        const ExtractionSettings wholeSettings = SettingsIn(whole, input, base);
        const Outcome expected = OutcomeIn(whole, RunExtraction(wholeSettings, counters, whole.Path("out"), hooks));
        ASSERT_FALSE(expected.records.empty()) << name;

        // Interrupted after each number of the run's questions whether to stop,
        // until the run ends before that.
        int stopsAfterRecords = 0;
        for (int stopAt = 0;; stopAt += every) {
            SCOPED_TRACE(testing::Message() << name << ", stopped at question " << stopAt);
            TempFolder parts;
            ExtractionSettings settings = SettingsIn(parts, input, base);
            ExtractionCounters first;
            RecordingHooks stopping;
            stopping.cancelAfter = stopAt;
            RunExtraction(settings, first, parts.Path("out"), stopping);
            if (!first.cancelled)
                break;
            if (!RecordsOf(parts, "report.xml").empty())
                ++stopsAfterRecords;
            OpenedInput opened = OpenInput(input);
            ASSERT_TRUE(ReadResumePoint(settings.reportPath, settings, *opened.source, opened.length,
                                        settings.resume));
            ExtractionCounters second;
            RecordingHooks going;
            const Outcome resumed = OutcomeIn(parts, RunExtraction(settings, second, parts.Path("out"), going));
            ASSERT_FALSE(second.cancelled);
            const std::string files = FirstDifference(resumed.files, expected.files);
            const std::string contents = FirstDifference(resumed.contents, expected.contents).substr(0, 20);
            const std::string records = FirstDifference(resumed.records, expected.records);
            EXPECT_EQ(resumed.summary, expected.summary);
            EXPECT_EQ(files, "");
            EXPECT_EQ(contents, "");
            EXPECT_EQ(records, "");
            if (resumed.summary != expected.summary || !files.empty() || !contents.empty() || !records.empty())
                break;  // one interruption point shows it; on with the next switch set
        }
        EXPECT_GE(stopsAfterRecords, 3) << name;
    }
}

TEST(Resume, AReportChangedAfterItWasJudgedIsNotCut)
{
    TempFolder folder;
    const wxString input = folder.Path("in.bin");
    WriteFileBytes(input, Input());
    ExtractionSettings settings = SettingsIn(folder, input, ExtractionSettings());
    ExtractionCounters first;
    RecordingHooks stopping;
    stopping.cancelAfter = 4;
    RunExtraction(settings, first, folder.Path("out"), stopping);
    ASSERT_TRUE(first.cancelled);
    OpenedInput opened = OpenInput(input);
    ASSERT_TRUE(ReadResumePoint(settings.reportPath, settings, *opened.source, opened.length, settings.resume));

    const std::string changed = folder.Read("report.xml") + "<!-- written to by another program -->\n";
    folder.Write("report.xml", changed);
    LogCapture log;
    ExtractionCounters second;
    RecordingHooks going;
    EXPECT_EQ(RunExtraction(settings, second, folder.Path("out"), going), "");
    EXPECT_NE(log.AllErrors().Find("changed after it was read"), wxNOT_FOUND) << log.AllErrors();
    EXPECT_EQ(folder.Read("report.xml"), changed);
}

}  // namespace salvora
