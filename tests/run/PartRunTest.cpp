// An input carved in parts (--part) and merged (--merge) gives what one run
// over the whole input gives: the same files under the same names, the same
// report records and summary. A merge that cannot be exact is refused and
// changes nothing; a merge stopped half way is finished by running it again.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <unistd.h>

#include "ComparableReport.h"
#include "EngineRun.h"
#include "LogCapture.h"
#include "PartRun.h"
#include "TempFolder.h"

namespace salvora {

namespace {

// The offset of the thumbnail inside exif_thumbnail.jpg.
int64_t ThumbnailOffset()
{
    // The search starts at the second byte because the photo's own start marker at 0 would match
    // first. The result is still counted from the photo's first byte, so it can be added to the
    // photo's offset in the input.
    const Bytes exif = FixtureBytes("exif_thumbnail.jpg");
    const uint8_t soi[] = {0xFF, 0xD8, 0xFF};
    return std::search(exif.begin() + 1, exif.end(), std::begin(soi), std::end(soi)) - exif.begin();
}

// Photos, a photo with a thumbnail, a chance header, a cut-off photo, one that
// does not decode, in filler; where each header lies.
struct Layout {
    Bytes bytes;
    // Equal to the length of the first filler in MakeInput, where the same 3000 also appears in
    // the sum for exif; the three must change together.
    int64_t baseline = 3000;
    int64_t exif = 0;
    int64_t thumbnail = 0;
    int64_t cutOff = 0;
};

// Builds the one input shared by the tests. The offsets are worked out from the fixtures' sizes,
// so a fixture may be replaced without touching the borders derived from them.
Layout MakeInput()
{
    Layout layout;
    const Bytes baseline = FixtureBytes("baseline.jpg");
    const Bytes exif = FixtureBytes("exif_thumbnail.jpg");
    const Bytes progressive = FixtureBytes("progressive.jpg");
    Bytes undecodable = baseline;
    // Finds the baseline frame header. Four bytes on, past the marker and the two-byte length, is
    // the sample precision; zero is no valid value, so the photo keeps its length and its markers
    // but cannot be decoded. The fixture must contain this marker, as the result of the search is
    // written through unchecked.
    const uint8_t frame[] = {0xFF, 0xC0};
    *(std::search(undecodable.begin(), undecodable.end(), std::begin(frame), std::end(frame)) + 4) = 0;
    // These sums repeat the order and the filler lengths of the Concat below: 3000 filler, the
    // baseline photo and 500 filler come before exif, then the photo and 100 filler before cutOff.
    // A piece added or resized ahead of them must be entered here too, or the borders no longer
    // hit the headers they are meant for.
    layout.exif = 3000 + static_cast<int64_t>(baseline.size()) + 500;
    layout.thumbnail = layout.exif + ThumbnailOffset();
    layout.cutOff = layout.exif + static_cast<int64_t>(exif.size()) + 100;
    // The progressive photo is cut after 700 bytes and runs into filler. The baseline photo comes
    // twice, first and last, so two outputs have equal contents and only their offsets tell them
    // apart.
    layout.bytes = Concat({Filler(3000, 1), baseline, Filler(500, 2), exif, Filler(100, 3),
                           Bytes(progressive.begin(), progressive.begin() + 700), Filler(200, 4),
                           FromHex("FF D8 FF 41"), Filler(300, 5), FixtureBytes("exif_camera.jpg"), Filler(70, 7),
                           undecodable, Filler(90, 8), baseline, Filler(40, 9)});
    return layout;
}

// What is compared between a whole run and a merge. files and contents are filled together, so
// entry i of one belongs to entry i of the other.
struct Outcome {
    wxString summary;
    std::vector<std::string> files;
    std::vector<std::string> contents;
    std::string report;
};

// The outputs of a folder (reports left out), the report and the summary.
Outcome OutcomeIn(const TempFolder& folder, const wxString& summary)
{
    Outcome outcome{summary, {}, {}, ComparableReport(folder, "out-report.xml", true)};
    // The part reports have no counterpart in a whole run's folder, so .xml files are left out.
    // Names shorter than four characters are tested first, because size() - 4 would wrap round and
    // substr would throw.
    for (const std::string& name : folder.Files())
        if (name.size() < 4 || name.substr(name.size() - 4) != ".xml") {
            outcome.files.push_back(name);
            outcome.contents.push_back(folder.Read(name));
        }
    return outcome;
}

// The settings come by value, so the caller's base stays unchanged for the next run. Parts and
// whole runs get the same output name within their folder; a merge is refused if it names an
// output other than the one the parts were run for.
ExtractionSettings SettingsIn(const TempFolder& folder, const wxString& input, ExtractionSettings settings,
                              const wxString& report)
{
    settings.inputPath = input;
    settings.outputPath = folder.Path("out.jpg");
    settings.reportPath = folder.Path(report);
    return settings;
}

// Runs each part [borders[i], borders[i + 1]) with its own report partN.xml;
// returns the reports' paths.
std::vector<wxString> RunParts(const TempFolder& folder, const wxString& input, const ExtractionSettings& base,
                               const std::vector<int64_t>& borders)
{
    std::vector<wxString> reports;
    // N borders give N - 1 parts: 0, t, length gives [0, t) as part1.xml and [t, length) as
    // part2.xml. Writing i + 1 on the left keeps an empty list from wrapping round. Since each
    // part starts where the one before ended, the parts neither overlap nor leave a gap.
    for (size_t i = 0; i + 1 < borders.size(); ++i) {
        ExtractionSettings settings =
            SettingsIn(folder, input, base, wxString::Format("part%zu.xml", i + 1));
        settings.part = InputPart{true, borders[i], borders[i + 1]};
        ExtractionCounters counters;
        RecordingHooks hooks;
        // Each part gets fresh counters and hooks, so nothing is carried over from one to the
        // next, as if each ran in its own process. The summary is dropped; a part that failed
        // shows up when the reports are merged.
        RunExtraction(settings, counters, folder.Path("out"), hooks);
        reports.push_back(settings.reportPath);
    }
    return reports;
}

using Change = std::function<void(ExtractionSettings&)>;

// Each change is applied to default settings, once per case, and the result serves both the whole
// run and its parts, so that any difference comes from splitting alone. The list is built on the
// first call and lives until the program ends, which makes returning a reference sound.
const std::vector<std::pair<const char*, Change>>& SettingsCases()
{
    static const std::vector<std::pair<const char*, Change>> cases = {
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
    return cases;
}

}  // namespace

// For each settings case one whole run gives the expected outcome, and each split is then carved
// and merged in a folder of its own and compared with it.
TEST(PartRun, PartsMergedEqualOneRun)
{
    TempFolder inputFolder;
    const wxString input = inputFolder.Path("in.bin");
    const Layout layout = MakeInput();
    WriteFileBytes(input, layout.bytes);
    const int64_t length = static_cast<int64_t>(layout.bytes.size());
    // One part; two split at the thumbnail's header, its photo across the
    // border; five: a header exactly at a border, a photo and its thumbnail
    // in different parts, a header whose four bytes straddle a border.
    const std::vector<std::vector<int64_t>> splits = {
        {0, length},
        {0, layout.thumbnail, length},
        {0, layout.baseline, layout.exif + 10, layout.thumbnail, layout.cutOff + 2, length},
    };
    for (const auto& [name, change] : SettingsCases()) {
        ExtractionSettings base;
        change(base);
        TempFolder whole;
        ExtractionCounters counters;
        RecordingHooks hooks;
        const Outcome expected = OutcomeIn(
            whole, RunExtraction(SettingsIn(whole, input, base, "out-report.xml"), counters, whole.Path("out"), hooks));
        // Without at least one image in the whole run's report, the comparisons below could agree
        // on nothing at all and still pass.
        ASSERT_NE(expected.report.find("<fileobject>"), std::string::npos) << name;
        for (const std::vector<int64_t>& borders : splits) {
            SCOPED_TRACE(testing::Message() << name << ", " << borders.size() - 1 << " parts");
            TempFolder parts;
            const std::vector<wxString> reports = RunParts(parts, input, base, borders);
            // In any order.
            std::vector<wxString> given(reports.rbegin(), reports.rend());
            const MergeOutcome merged = MergeParts(parts.Path("out.jpg"), given);
            ASSERT_TRUE(merged.done);
            // The summary compared is the one the merge returns, since no single part knows the
            // totals.
            const Outcome got = OutcomeIn(parts, merged.summary);
            EXPECT_EQ(got.summary, expected.summary);
            EXPECT_EQ(got.files, expected.files);
            // Compared inside EXPECT_TRUE so that a failure does not print whole images to the
            // log.
            EXPECT_TRUE(got.contents == expected.contents);
            EXPECT_EQ(got.report, expected.report);
            // This file marks a merge that was begun but not finished; a completed merge must not
            // leave it, or the next one in the same place would be turned away.
            EXPECT_FALSE(parts.Has("out.salvora-merge"));
        }
    }
}

// A part cannot know how many images precede it, so its outputs carry the header's offset in place
// of a number. The offset has 16 hex digits with leading zeros, which makes the order of names the
// order of offsets: 3000 gives outat0x0000000000000bb8.jpg.
TEST(PartRun, PartOutputsAreNamedAfterTheirOffset)
{
    TempFolder folder;
    const Layout layout = MakeInput();
    const wxString input = folder.Path("in.bin");
    WriteFileBytes(input, layout.bytes);
    // The part ends exactly at the thumbnail's header. The end is exclusive, so only the baseline
    // photo and the photo with the thumbnail start inside it.
    RunParts(folder, input, ExtractionSettings(), {0, layout.thumbnail});
    std::vector<std::string> jpegs;
    for (const std::string& name : folder.Files())
        if (name.find(".jpg") != std::string::npos)
            jpegs.push_back(name);
    // The photo whose thumbnail lies past the part's end is followed past it.
    EXPECT_EQ(jpegs, (std::vector<std::string>{
                         wxString::Format("outat0x%016llx.jpg", static_cast<unsigned long long>(layout.baseline))
                             .ToStdString(),
                         wxString::Format("outat0x%016llx.jpg", static_cast<unsigned long long>(layout.exif))
                             .ToStdString()}));
    // The full length of the fixture shows that the end of a part limits where headers may start,
    // not how far an image is read.
    EXPECT_EQ(folder.Read(jpegs[1]).size(), FixtureBytes("exif_thumbnail.jpg").size());
    // The report keeps the part's range as plain byte counts, whichever way it was given.
    EXPECT_NE(folder.Read("part1.xml").find(wxString::Format(" part=\"0-%lld\"/>",
                                                             static_cast<long long>(layout.thumbnail))
                                                .ToStdString()),
              std::string::npos);
}

TEST(PartRun, PartRanges)
{
    // Units are powers of 1024 in either case, so 1K-2k is 1024 to 2048. Two rows test overflow:
    // the 20-digit number is too large for 64 bits as written, while 9000000T fits as a number and
    // only passes the signed 64-bit limit once multiplied by 2^40. As the end is exclusive, 4K-4K
    // holds no byte and is refused as empty.
    const struct {
        const char* text;
        int64_t start;
        int64_t end;  // -1: refused
        const char* problem;
    } cases[] = {
        {"0-4096", 0, 4096, ""},
        {"1K-2k", 1024, 2048, ""},
        {"3M-1G", 3 << 20, 1 << 30, ""},
        {"1T-2T", 1LL << 40, 2LL << 40, ""},
        {"4096", 0, -1, "not of the form START-END"},
        {"-4096", 0, -1, "not of the form"},
        {"0-", 0, -1, "not of the form"},
        {"a-b", 0, -1, "not of the form"},
        {"1X-2X", 0, -1, "not of the form"},
        {"0-99999999999999999999", 0, -1, "not of the form"},
        {"0-9000000T", 0, -1, "not of the form"},
        {"4K-4K", 0, -1, "is empty"},
        {"8K-4K", 0, -1, "is empty"},
    };
    for (const auto& c : cases) {
        // Declared anew for each row, so that a part left active by an accepted range cannot hide
        // one wrongly set by a refused range.
        InputPart part;
        wxString problem;
        const bool read = ParsePartRange(c.text, part, problem);
        EXPECT_EQ(read, c.end >= 0) << c.text;
        if (read) {
            EXPECT_TRUE(part.active);
            EXPECT_EQ(part.start, c.start) << c.text;
            EXPECT_EQ(part.end, c.end) << c.text;
        } else {
            EXPECT_NE(problem.Find(c.problem), wxNOT_FOUND) << c.text << ": " << problem;
            // A refused range must leave the part switched off, so a caller cannot go on with
            // half-read borders.
            EXPECT_FALSE(part.active);
        }
    }
}

TEST(PartRun, APartPastTheInputsEndIsRefused)
{
    TempFolder folder;
    const wxString input = folder.Path("in.bin");
    WriteFileBytes(input, MakeInput().bytes);
    ExtractionSettings settings = SettingsIn(folder, input, ExtractionSettings(), "part.xml");
    const int64_t length = static_cast<int64_t>(MakeInput().bytes.size());
    // The part starts inside the input and passes its end by a single byte, the smallest overrun
    // there is. It is refused rather than shortened to fit.
    settings.part = InputPart{true, length - 10, length + 1};
    LogCapture log;
    ExtractionCounters counters;
    RecordingHooks hooks;
    // A refused run returns an empty summary and gives its reason through the log, which is why
    // the capture is set up before the run.
    EXPECT_EQ(RunExtraction(settings, counters, folder.Path("out"), hooks), "");
    EXPECT_NE(log.AllErrors().Find("reaches past the input's end"), wxNOT_FOUND) << log.AllErrors();
    // The refusal comes before the report or an output is created: the input is still the only
    // file.
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"in.bin"});
}

// These settings make the result for one image hang on what came before it. With -h1, for
// instance, a part cannot see whether a header already lay ahead of its start.
TEST(PartRun, SettingsThatDependOnEarlierImagesAreRefused)
{
    const std::vector<std::pair<const char*, Change>> cases = {
        {"-h1", [](ExtractionSettings& s) { s.skipFirstHeader = true; }},
        {"-h2", [](ExtractionSettings& s) { s.skipEverySecondHeader = true; }},
        {"--skip-duplicates", [](ExtractionSettings& s) { s.skipDuplicates = true; }},
        {"--embedded", [](ExtractionSettings& s) { s.embedded = EmbeddedImages::Apart; }},
        {"--sqlite", [](ExtractionSettings& s) { s.sqlite = true; }},
        {"--resume", [](ExtractionSettings& s) { s.resume.active = true; }},
    };
    for (const auto& [name, change] : cases) {
        ExtractionSettings settings;
        settings.part = InputPart{true, 0, 100};
        // The bare part is accepted first, which proves that the refusal below comes from the one
        // setting changed. The message has to name the option, so the user knows which to drop.
        EXPECT_EQ(PartRefusal(settings), "");
        change(settings);
        EXPECT_NE(PartRefusal(settings).Find(name), wxNOT_FOUND) << name;
    }
}

// Every merge that could not give one run's result exactly is refused with
// its reason, and no file changes.
TEST(PartRun, MergesThatCannotBeExactAreRefused)
{
    TempFolder inputFolder;
    const Layout layout = MakeInput();
    const wxString input = inputFolder.Path("in.bin");
    WriteFileBytes(input, layout.bytes);
    Layout otherLayout = MakeInput();
    // One flipped bit in the leading filler gives an input of the same length with the same photos
    // at the same offsets, so a merge that mixed the two would look plausible.
    otherLayout.bytes[10] ^= 1;
    const wxString other = inputFolder.Path("other.bin");
    WriteFileBytes(other, otherLayout.bytes);
    const int64_t length = static_cast<int64_t>(layout.bytes.size());
    // Gives three parts. No header starts in the second, from exif + 10 to the thumbnail, yet
    // leaving it out must still be refused: without its report nothing shows that this stretch was
    // searched.
    const std::vector<int64_t> borders = {0, layout.exif + 10, layout.thumbnail, length};
    const std::string baselineName =
        wxString::Format("outat0x%016llx.jpg", static_cast<unsigned long long>(layout.baseline)).ToStdString();

    // What each case does to the folder and the list of reports.
    using Spoil = std::function<void(TempFolder&, std::vector<wxString>&)>;
    // Each case is a name, a change made to a good set of parts, and words the error must contain.
    // A case should spoil one thing only, or another check may refuse the merge first and the
    // expected words never appear.
    const std::vector<std::tuple<const char*, Spoil, const char*>> cases = {
        {"a part missing", [](TempFolder&, std::vector<wxString>& r) { r.erase(r.begin() + 1); },
         "are in no part"},
        {"the last part missing", [](TempFolder&, std::vector<wxString>& r) { r.pop_back(); }, "are in no part"},
        {"overlapping parts",
         [&](TempFolder& f, std::vector<wxString>& r) {
             // The extra part runs from 100 to the photo's header and so lies wholly within the
             // first part; the three regular parts still cover the input.
             ExtractionSettings s = SettingsIn(f, input, ExtractionSettings(), "extra.xml");
             s.part = InputPart{true, 100, layout.exif};
             ExtractionCounters c;
             RecordingHooks h;
             RunExtraction(s, c, f.Path("out"), h);
             r.push_back(s.reportPath);
         },
         "are in two parts"},
        {"the same report twice", [](TempFolder&, std::vector<wxString>& r) { r.push_back(r[0]); },
         "are in two parts"},
        {"another input's report",
         [&](TempFolder& f, std::vector<wxString>& r) {
             f.MakeFolder("other");
             ExtractionSettings s = SettingsIn(f, other, ExtractionSettings(), "other/part.xml");
             s.outputPath = f.Path("out.jpg");
             // The same range as the first part, whose report it replaces. The ranges therefore
             // still join without a gap, and the input is the only thing that does not fit.
             s.part = InputPart{true, 0, layout.exif + 10};
             ExtractionCounters c;
             RecordingHooks h;
             RunExtraction(s, c, f.Path("other/out"), h);
             r[0] = s.reportPath;
         },
         "of another input"},
        {"other settings",
         [&](TempFolder& f, std::vector<wxString>& r) {
             // The first part is run again over its old range with one setting changed. The new
             // report takes the path of the old one, which is deleted beforehand, so the list of
             // reports stays as it is.
             ExtractionSettings s = SettingsIn(f, input, ExtractionSettings(), "part1.xml");
             s.completeOnly = true;
             s.part = InputPart{true, 0, layout.exif + 10};
             ::unlink(s.reportPath.fn_str());
             ExtractionCounters c;
             RecordingHooks h;
             RunExtraction(s, c, f.Path("out"), h);
             (void)r;
         },
         "other settings"},
        {"other digests (--hash)",
         [&](TempFolder& f, std::vector<wxString>& r) {
             // Digests count as settings too: one run writes the same kinds for all its images,
             // which reports with different kinds could not be joined into.
             ExtractionSettings s = SettingsIn(f, input, ExtractionSettings(), "part1.xml");
             s.reportHashes = kHashSha256 | kHashSha1;
             s.part = InputPart{true, 0, layout.exif + 10};
             ::unlink(s.reportPath.fn_str());
             ExtractionCounters c;
             RecordingHooks h;
             RunExtraction(s, c, f.Path("out"), h);
             (void)r;
         },
         "other settings"},
        {"a whole run's report",
         [&](TempFolder& f, std::vector<wxString>& r) {
             // Run without a part and into a folder of its own, so its files do not mix with those
             // of the parts. The three good reports stay in the list; one whole run among them is
             // enough for a refusal.
             f.MakeFolder("whole");
             ExtractionSettings s = SettingsIn(f, input, ExtractionSettings(), "whole/report.xml");
             ExtractionCounters c;
             RecordingHooks h;
             RunExtraction(s, c, f.Path("whole/out"), h);
             r.push_back(s.reportPath);
         },
         "report of a whole run"},
        {"an interrupted part",
         [&](TempFolder& f, std::vector<wxString>& r) {
             // The last part is repeated over its full range but cancelled on the way. Its report
             // names a range that fits the others, so only the record of how the run ended can
             // show that some of it was not searched.
             ExtractionSettings s = SettingsIn(f, input, ExtractionSettings(), "part3.xml");
             s.part = InputPart{true, layout.thumbnail, length};
             ::unlink(s.reportPath.fn_str());
             ExtractionCounters c;
             RecordingHooks h;
             h.cancelAfter = 3;
             RunExtraction(s, c, f.Path("out"), h);
             (void)r;
         },
         "did not end"},
        {"a report that is no report", [](TempFolder& f, std::vector<wxString>&) { f.Write("part2.xml", "hello"); },
         "not a report"},
        {"a report that is gone",
         [](TempFolder& f, std::vector<wxString>& r) { r.push_back(f.Path("gone.xml")); }, "cannot be read"},
        {"an output deleted", [&](TempFolder& f, std::vector<wxString>&) { ::unlink(f.Path(baselineName).fn_str()); },
         "missing"},
        {"an output renamed",
         [&](TempFolder& f, std::vector<wxString>&) {
             ::rename(f.Path(baselineName).fn_str(), f.Path("renamed.jpg").fn_str());
         },
         "missing"},
        {"an output cut short",
         [&](TempFolder& f, std::vector<wxString>&) { f.Write(baselineName, f.Read(baselineName).substr(1)); },
         "not of their length"},
        {"a numbered output already there", [](TempFolder& f, std::vector<wxString>&) { f.Write("out00002.jpg", "x"); },
         "would overwrite"},
        {"the joined report already there",
         [](TempFolder& f, std::vector<wxString>&) { f.Write("out-report.xml", "x"); }, "would overwrite"},
        {"another output",
         [](TempFolder& f, std::vector<wxString>&) { ::rename(f.Path("out.jpg").fn_str(), f.Path("x").fn_str()); },
         "another output"},
        {"no reports", [](TempFolder&, std::vector<wxString>& r) { r.clear(); }, "needs the reports"},
    };
    for (const auto& [name, spoil, expected] : cases) {
        SCOPED_TRACE(name);
        TempFolder folder;
        // Carved anew for every case, since the changes delete, rename and overwrite files.
        std::vector<wxString> reports = RunParts(folder, input, ExtractionSettings(), borders);
        folder.Write("out.jpg", "");  // stands for the output named on the command line
        // The order matters from here on: spoil first, then the snapshot, then the log capture. A
        // snapshot taken earlier would contain the files as they were before spoiling, and an
        // earlier capture could pick up messages from the runs some cases make.
        spoil(folder, reports);
        wxString output = folder.Path("out.jpg");
        // This case needs a different argument as well as a changed folder: the parts were run for
        // out.jpg and the merge is asked for elsewhere.jpg.
        if (std::string(name) == "another output")
            output = folder.Path("elsewhere.jpg");
        std::vector<std::string> before;
        // no
        for (const std::string& file : folder.Files())
            before.push_back(file + "\n" + folder.Read(file));
        LogCapture log;
        const MergeOutcome merged = MergeParts(output, reports);
        EXPECT_FALSE(merged.done);
        EXPECT_NE(log.AllErrors().Find(expected), wxNOT_FOUND) << log.AllErrors();
        // The promise made to the user in the message is then checked against the files
        // themselves.
        EXPECT_NE(log.AllErrors().Find("nothing was changed"), wxNOT_FOUND) << log.AllErrors();
        std::vector<std::string> after;
        for (const std::string& file : folder.Files())
            after.push_back(file + "\n" + folder.Read(file));
        // Name and contents are joined for each file, so a rename, a changed byte and a file added
        // or removed all show up as a difference.
        EXPECT_TRUE(before == after);
    }
}

// Each round stops a merge after a set number of renames, tries a different merge in its place,
// then repeats the first one and expects the whole run's result.
TEST(PartRun, AnInterruptedMergeIsFinishedByRunningItAgain)
{
    TempFolder inputFolder;
    const Layout layout = MakeInput();
    const wxString input = inputFolder.Path("in.bin");
    WriteFileBytes(input, layout.bytes);
    const int64_t length = static_cast<int64_t>(layout.bytes.size());
    TempFolder whole;
    ExtractionCounters counters;
    RecordingHooks hooks;
    const Outcome expected = OutcomeIn(
        whole, RunExtraction(SettingsIn(whole, input, ExtractionSettings(), "out-report.xml"), counters,
                             whole.Path("out"), hooks));
    // With 0 the merge has left its mark but renamed nothing. With 1 and 3 some outputs already
    // bear their final names, so the repeated merge meets files that a new one would report as
    // missing or about to be overwritten.
    for (int stopAfter : {0, 1, 3}) {
        SCOPED_TRACE(testing::Message() << "stopped after " << stopAfter << " renames");
        TempFolder parts;
        const std::vector<wxString> reports =
            RunParts(parts, input, ExtractionSettings(), {0, layout.exif + 10, layout.thumbnail, length});
        EXPECT_FALSE(MergeParts(parts.Path("out.jpg"), reports, stopAfter).done);
        EXPECT_TRUE(parts.Has("out.salvora-merge"));
        // The joined report appears only after the renames, so its presence never goes with a
        // half-renamed set of outputs in these rounds.
        EXPECT_FALSE(parts.Has("out-report.xml"));
        {
            // Another merge in the same place waits for this one to be finished.
            LogCapture log;
            // Given one report instead of three, this is not the merge that was begun. It must be
            // turned away without disturbing the state that the next call needs.
            EXPECT_FALSE(MergeParts(parts.Path("out.jpg"), {reports[0]}).done);
            EXPECT_NE(log.AllErrors().Find("unfinished"), wxNOT_FOUND) << log.AllErrors();
        }
        // The same output and reports as in the stopped call, now without a limit on the renames.
        const MergeOutcome merged = MergeParts(parts.Path("out.jpg"), reports);
        ASSERT_TRUE(merged.done);
        const Outcome got = OutcomeIn(parts, merged.summary);
        EXPECT_EQ(got.summary, expected.summary);
        EXPECT_EQ(got.files, expected.files);
        EXPECT_TRUE(got.contents == expected.contents);
        EXPECT_EQ(got.report, expected.report);
        // With the mark gone the folder is free for another merge.
        EXPECT_FALSE(parts.Has("out.salvora-merge"));
    }
}

}  // namespace salvora
