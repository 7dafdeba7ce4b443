// Reading a report back to look at its records: a real run's report gives
// back every record as the run handed it to its hooks; anything that is not
// a closed, well-formed report of this program is refused with the reason.

#include <gtest/gtest.h>

#include "EngineRun.h"
#include "FileBytes.h"
#include "ReportRecords.h"
#include "TempFolder.h"

namespace salvora {

namespace {

// What one call of the reader gave: whether it accepted the file, the reason if it did not, and
// the summary and records it passed on.
struct Read {
    bool ok = false;
    wxString why;
    ReportSummary summary;
    std::vector<ImageRecord> records;
};

Read ReadBack(const wxString& path)
{
    Read r;
    // The hook copies each record as it is handed over, so the list keeps them in the order the
    // reader delivers them and the tests can compare by index.
    r.ok = ReadReportRecords(
        path, [&r](const ImageRecord& record) { r.records.push_back(record); }, r.summary, r.why);
    return r;
}

}  // namespace

// Kept, cut-off, rejected by size and as a duplicate, embedded: each
// record's name, offset, length, verdict, fate, reason, facts and byte runs.
TEST(ReportReader, GivesBackEveryRecordOfARealRun)
{
    // The input begins with 300 zero bytes, then holds five pieces with filler between them. The
    // second baseline repeats the first byte for byte, which gives skipDuplicates something to
    // find, and only the first half of the progressive picture is there, so it is cut off.
    TempFolder folder;
    const std::string baseline = ReadFixture("baseline.jpg");
    const std::string progressive = ReadFixture("progressive.jpg");
    const wxString input = folder.Write(
        "in.bin", std::string(300, '\0') + baseline + std::string(50, 'a') + ReadFixture("exif_camera.jpg") +
                      std::string(70, 'b') + baseline + std::string(20, 'c') + ReadFixture("exif_thumbnail.jpg") +
                      std::string(40, 'd') + progressive.substr(0, progressive.size() / 2));
    ExtractionSettings settings;
    settings.reportPath = folder.Path("report.xml");
    settings.skipDuplicates = true;
    settings.minSize = 600;
    const RunResult run = RunOnFile(input, folder.Path("pic"), settings);
    // Five pieces were laid in, and a picture embedded in one of them may add a record, hence at
    // least five. With fewer, the comparison below would cover too little.
    ASSERT_GE(run.records.size(), 5u);

    const Read back = ReadBack(settings.reportPath);
    ASSERT_TRUE(back.ok) << back.why;
    EXPECT_EQ(back.summary.status, "ended");
    EXPECT_EQ(back.summary.records, int64_t(run.records.size()));
    // The loop indexes both lists with the same i, so unequal sizes must stop the test here and
    // not run past the shorter one.
    ASSERT_EQ(back.records.size(), run.records.size());
    bool rejected = false, duplicate = false, dated = false;
    for (size_t i = 0; i < run.records.size(); ++i) {
        const ImageRecord& a = run.records[i];
        // Records are paired by position, so a reader that gave back the right records in another
        // order would fail as well. The index after each check tells which record differs.
        const ImageRecord& b = back.records[i];
        EXPECT_EQ(b.name, a.name) << i;
        EXPECT_EQ(b.number, a.number) << i;
        EXPECT_EQ(b.headerOffset, a.headerOffset) << i;
        EXPECT_EQ(b.length, a.length) << i;
        EXPECT_EQ(b.complete, a.complete) << i;
        EXPECT_EQ(b.decodes, a.decodes) << i;
        EXPECT_EQ(b.fate, a.fate) << i;
        EXPECT_EQ(b.reason, a.reason) << i;
        EXPECT_EQ(b.duplicateOf, a.duplicateOf) << i;
        EXPECT_EQ(b.embeddedIn, a.embeddedIn) << i;
        EXPECT_EQ(b.sha256, a.sha256) << i;
        EXPECT_EQ(b.md5, a.md5) << i;
        EXPECT_EQ(b.facts.hasFrame, a.facts.hasFrame) << i;
        EXPECT_EQ(b.facts.width, a.facts.width) << i;
        EXPECT_EQ(b.facts.height, a.facts.height) << i;
        EXPECT_EQ(b.facts.components, a.facts.components) << i;
        EXPECT_EQ(b.facts.progressive, a.facts.progressive) << i;
        EXPECT_EQ(b.facts.exifDateTimeOriginal, a.facts.exifDateTimeOriginal) << i;
        EXPECT_EQ(b.facts.cameraMake, a.facts.cameraMake) << i;
        EXPECT_EQ(b.facts.cameraModel, a.facts.cameraModel) << i;
        // Asserted for the same reason as the record count: the inner loop reads b.runs[k] for
        // each k of a.runs.
        ASSERT_EQ(b.runs.size(), a.runs.size()) << i;
        for (size_t k = 0; k < a.runs.size(); ++k) {
            EXPECT_EQ(b.runs[k].inputOffset, a.runs[k].inputOffset) << i;
            EXPECT_EQ(b.runs[k].length, a.runs[k].length) << i;
            EXPECT_EQ(b.runs[k].outputOffset, a.runs[k].outputOffset) << i;
        }
        // These flags are taken from the run's own records, not from those read back. They show
        // that the input really produced the rarer kinds, since equal but plain records would
        // prove little. A duplicateOf of 0 means the image repeats no other.
        rejected = rejected || a.fate == ImageFate::Rejected;
        duplicate = duplicate || a.duplicateOf != 0;
        dated = dated || !a.facts.exifDateTimeOriginal.empty();
    }
    EXPECT_TRUE(rejected && duplicate && dated);
}

// A file that is not a closed, well-formed report of this program: the reason.
TEST(ReportReader, RefusesWhatIsNotAReportOfThisProgram)
{
    TempFolder folder;
    // The 100 zero bytes put the picture's header at offset 100, and the case with a bad offset
    // below searches the report for exactly that number.
    const wxString input = folder.Write("in.bin", std::string(100, '\0') + ReadFixture("baseline.jpg"));
    ExtractionSettings settings;
    settings.reportPath = folder.Path("report.xml");
    RunOnFile(input, folder.Path("pic"), settings);
    const std::string report = ReadBytes(settings.reportPath);
    // The altered cases start from this report, so it must be a closed one; otherwise they could
    // be refused for a reason other than the one they test.
    ASSERT_NE(report.find("</dfxml>"), std::string::npos);
    // Changes the first occurrence only. If the text is not in the report, the check fails and the
    // report comes back unaltered, because replace() at npos would throw. This runs while the
    // table below is being built, before any case is read.
    const auto replaced = [&report](const std::string& from, const std::string& to) {
        std::string text = report;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // Each case spoils one thing and gives the start of the reason expected. For instance
    // header_offset "100" becomes "1x0", which leaves the XML well formed but the number
    // unreadable. Cutting the report in half loses its closing tag, while the last case keeps that
    // tag and only renames the element that tells how the run ended.
    const struct {
        const char* what;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"a picture", ReadFixture("baseline.jpg"), "it is not a report of this program"},
        {"empty", "", "it is not a report of this program"},
        {"other XML", "<?xml version=\"1.0\"?><html><body/></html>", "it is not a report of this program"},
        {"another program's DFXML", replaced("<program>Salvora</program>", "<program>other</program>"),
         "it is not a report of this program"},
        {"cut short", report.substr(0, report.size() / 2), "it was not closed: its run did not end cleanly"},
        {"damaged after its end", report + "<x/>", "it is damaged"},
        {"an offset that is no number", replaced("header_offset=\"100\"", "header_offset=\"1x0\""),
         "a record's image number or offset cannot be read"},
        {"an unknown fate", replaced("fate=\"kept\"", "fate=\"eaten\""), "a record's verdict or fate cannot be read"},
        {"a document type", replaced("<dfxml ", "<!DOCTYPE dfxml [<!ENTITY a \"b\">]><dfxml "),
         "it holds a document type declaration, which no report of this program has"},
        {"no end", replaced("<salvora:run_end ", "<salvora:ran_end "), "it does not say how its run ended"},
    };
    for (const auto& c : cases) {
        const wxString path = folder.Write("case.xml", c.bytes);
        const Read back = ReadBack(path);
        // Expectations, not assertions, so that one wrong case does not hide the ones after it.
        EXPECT_FALSE(back.ok) << c.what;
        // Only the start is compared, as the reader may add details after it. The two checks after
        // the loop compare the whole reason.
        EXPECT_TRUE(back.why.StartsWith(c.why)) << c.what << ": " << back.why;
    }
    wxString why;
    ReportSummary summary;
    // The folder itself is given as the report: it exists but is no regular file, and so gets a
    // different reason from the path below, where nothing was written.
    EXPECT_FALSE(ReadReportRecords(folder.Path(), [](const ImageRecord&) {}, summary, why));
    EXPECT_EQ(why, "it is not a regular file");
    EXPECT_FALSE(ReadReportRecords(folder.Path("missing.xml"), [](const ImageRecord&) {}, summary, why));
    EXPECT_EQ(why, "it cannot be read");
}

}  // namespace salvora
