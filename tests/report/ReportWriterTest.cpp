// The report writer on its own: where the run's events stand in a valid
// report, what a resumed report carries over, how its end says a run ended,
// and messages handed over from another thread.

#include <atomic>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <string>
#include <thread>

#include "DfxmlCheck.h"
#include "FileBytes.h"
#include "ReportWriter.h"
#include "TempFolder.h"

namespace salvora {
namespace {

// The settings of a run that goes on with the report at path, read up to
// keep bytes (its run end), from position.
ExtractionSettings ResumingAt(const wxString& path, size_t keep, int64_t position)
{
    ExtractionSettings settings;
    struct stat status {};
    EXPECT_EQ(::stat(path.fn_str(), &status), 0);
    settings.resume.active = true;
    settings.resume.position = position;
    settings.resume.reportLength = static_cast<int64_t>(keep);
    settings.resume.reportDevice = static_cast<uint64_t>(status.st_dev);
    settings.resume.reportInode = static_cast<uint64_t>(status.st_ino);
    settings.resume.reportSize = static_cast<int64_t>(status.st_size);
    return settings;
}

ImageRecord Record(int number, int64_t offset)
{
    ImageRecord record;
    record.number = number;
    record.headerOffset = offset;
    record.name = wxString::Format("out%05d.jpg", number);
    record.length = 10;
    record.runs.push_back(ByteRun{offset, 10, 0});
    record.fate = ImageFate::Kept;
    return record;
}

ReportSource Source()
{
    ReportSource source;
    source.path = "in.bin";
    source.length = 1000;
    return source;
}

RunEnd Ended(int64_t position)
{
    RunEnd end;
    end.position = position;
    return end;
}

size_t At(const std::string& text, const std::string& what, size_t from = 0)
{
    const size_t at = text.find(what, from);
    EXPECT_NE(at, std::string::npos) << what << " missing in\n" << text;
    return at;
}

// Events stand after the image's own elements of the next record, or at the
// root's end after the last record, always in the order they came.
TEST(ReportWriter, EventsStandAtTheEndOfTheNextRecordOrOfTheReport)
{
    TempFolder folder;
    const wxString path = folder.Path("report.xml");
    ReportWriter report;
    ASSERT_TRUE(report.Open(path, ExtractionSettings(), Source()));
    report.Message("warning", "before the first");
    report.Message("error", "also before the first");
    report.Add(Record(1, 100));
    report.Add(Record(2, 200));
    report.Message("error", "between <two> & more");
    report.Add(Record(3, 300));
    report.Message("warning", "after the last");
    report.Unreadable({MediaRange{400, 512}});
    ASSERT_TRUE(report.Close(Ended(1000)));
    EXPECT_TRUE(ValidDfxml(path));

    const std::string text = ReadBytes(path);
    const size_t metadata = At(text, "<metadata>");
    EXPECT_LT(At(text, "<salvora:settings "), metadata);
    EXPECT_LT(At(text, "<salvora:source "), metadata);
    const size_t first = At(text, "<salvora:image number=\"1\"");
    const size_t firstEnd = At(text, "</fileobject>", first);
    EXPECT_LT(first, At(text, "before the first"));
    EXPECT_LT(At(text, "before the first"), At(text, "also before the first"));
    EXPECT_LT(At(text, "also before the first"), firstEnd);
    const size_t third = At(text, "<salvora:image number=\"3\"");
    EXPECT_LT(third, At(text, "between &lt;two&gt; &amp; more"));
    EXPECT_LT(At(text, "between &lt;two&gt; &amp; more"), At(text, "</fileobject>", third));
    const size_t lastEnd = text.rfind("</fileobject>");
    EXPECT_LT(lastEnd, At(text, "after the last"));
    EXPECT_LT(At(text, "after the last"), At(text, "<salvora:unreadable offset=\"400\""));
    EXPECT_LT(At(text, "<salvora:unreadable offset=\"400\""), At(text, "<salvora:run_end "));
}

// A report reopened to go on is cut after its last record; what followed it
// comes again, before the resume marker, and the result is valid.
TEST(ReportWriter, AReopenedReportCarriesOverWhatFollowedItsLastRecord)
{
    for (const int recordsBefore : {0, 2}) {
        SCOPED_TRACE(recordsBefore);
        TempFolder folder;
        const wxString path = folder.Path("report.xml");
        {
            ReportWriter report;
            ASSERT_TRUE(report.Open(path, ExtractionSettings(), Source()));
            for (int i = 1; i <= recordsBefore; ++i)
                report.Add(Record(i, 100 * i));
            report.Message("error", "the disk is full");
            report.Unreadable({MediaRange{700, 8}});
            RunEnd end = Ended(500);
            end.status = RunEnd::Status::Stopped;
            end.stop = RunStop::Reserve;
            ASSERT_TRUE(report.Close(end));
        }
        const std::string closed = ReadBytes(path);
        EXPECT_NE(closed.find("status=\"stopped\" stop=\"reserve\" position=\"500\""), std::string::npos) << closed;
        {
            ReportWriter report;
            ASSERT_TRUE(report.Reopen(path, ResumingAt(path, closed.find("  <salvora:run_end "), 500)));
            report.Add(Record(recordsBefore + 1, 600));
            report.Message("warning", "second part");
            ASSERT_TRUE(report.Close(Ended(1000)));
        }
        EXPECT_TRUE(ValidDfxml(path));
        const std::string text = ReadBytes(path);
        const size_t added = At(text, wxString::Format("<salvora:image number=\"%d\"", recordsBefore + 1).ToStdString());
        const size_t full = At(text, "the disk is full");
        EXPECT_LT(added, full);
        EXPECT_LT(full, At(text, "<salvora:unreadable offset=\"700\""));
        EXPECT_LT(At(text, "<salvora:unreadable offset=\"700\""), At(text, "<salvora:resumed position=\"500\""));
        EXPECT_LT(At(text, "<salvora:resumed "), At(text, "</fileobject>", added));
        EXPECT_LT(text.rfind("</fileobject>"), At(text, "second part"));
        EXPECT_EQ(text.find("the disk is full", full + 1), std::string::npos) << "carried over once";
        EXPECT_EQ(text.find("<salvora:run_end "), text.rfind("<salvora:run_end "));
        EXPECT_NE(text.find("status=\"ended\" position=\"1000\""), std::string::npos) << text;
    }
}

TEST(ReportWriter, TheRunEndSaysHowTheRunEnded)
{
    struct Case {
        bool cancelled;
        RunStop stop;
        const char* says;
    };
    const Case cases[] = {
        {false, RunStop::None, "status=\"ended\" position"},
        {true, RunStop::None, "status=\"interrupted\" position"},
        {true, RunStop::WriteError, "status=\"interrupted\" position"},
        {false, RunStop::Reserve, "status=\"stopped\" stop=\"reserve\""},
        {false, RunStop::WriteError, "status=\"stopped\" stop=\"write-error\""},
        {false, RunStop::OutputName, "status=\"stopped\" stop=\"output-name\""},
        {false, RunStop::OutputFolder, "status=\"stopped\" stop=\"output-folder\""},
        {false, RunStop::ReadError, "status=\"stopped\" stop=\"read-error\""},
    };
    for (const Case& c : cases) {
        ExtractionCounters counters;
        counters.cancelled = c.cancelled;
        counters.stop = c.stop;
        counters.positionReached = 77;
        counters.headersFound = 9;  // the summary's; the end gives the tallies it goes on with
        counters.reachedTally = RunTally{3, 2, 1};
        const wxString element = RunEndElement(RunEndOf(counters), "T");
        EXPECT_TRUE(element.Contains(c.says)) << element;
        EXPECT_TRUE(element.Contains("position=\"77\" end_time=\"T\" headers=\"3\" files=\"2\" complete=\"1\""))
            << element;
    }
}

// Messages of another thread are handed over while the run's thread writes
// records: none is lost, none is written among the DFXML elements, and the
// run's hook before its messages runs on the run's thread only.
TEST(ReportWriter, MessagesFromAnotherThreadAreHandedOverSafely)
{
    TempFolder folder;
    const wxString path = folder.Path("report.xml");
    ReportWriter report;
    ASSERT_TRUE(report.Open(path, ExtractionSettings(), Source()));
    const std::thread::id runThread = std::this_thread::get_id();
    std::atomic<int> hooksElsewhere{0};
    report.BeforeMessages([&] {
        if (std::this_thread::get_id() != runThread)
            ++hooksElsewhere;
    });
    std::atomic<bool> go{false};
    std::thread other([&] {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < 200; ++i)
            report.Message("warning", wxString::Format("other %d", i));
    });
    go = true;
    for (int i = 1; i <= 200; ++i) {
        report.Add(Record(i, i * 10));
        if (i % 10 == 0)
            report.Message("error", wxString::Format("run %d", i));
    }
    report.BeforeMessages(nullptr);
    other.join();
    ASSERT_TRUE(report.Close(Ended(1000)));
    EXPECT_EQ(hooksElsewhere.load(), 0);
    EXPECT_TRUE(ValidDfxml(path));
    const std::string text = ReadBytes(path);
    size_t previous = 0;
    for (int i = 0; i < 200; ++i) {
        const size_t at = At(text, wxString::Format(">other %d<", i).ToStdString());
        EXPECT_LT(previous, at) << "in the order they came";
        previous = at;
    }
}

}  // namespace
}  // namespace salvora
