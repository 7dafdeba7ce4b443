// The --bar progress hook on a clock the test moves by hand and with updates
// requested by hand (the program's ticker thread does that): how often the
// line changes, what it says, how messages and the summary come after it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BarProgress.h"
#include "CapturedOutput.h"

namespace salvora {

namespace {

// Kept at file scope because the clock is handed to BarProgress as a plain function pointer, which
// can carry no state of its own. The unit is seconds, with fractions.
double fakeNow = 0;
double FakeClock() { return fakeNow; }
// The width FakeColumns reports whatever stream it is asked about, since a memory stream has no
// terminal width.
int narrowColumns = 0;
int FakeColumns(FILE*) { return narrowColumns; }

constexpr int64_t MiB = 1 << 20;
// The counter fields as each display joins them: two blanks on a terminal, bars in plain lines.
// The numbers must stay equal to those the fixture's constructor sets.
const char kCounts[] = "  headers 3  kept 2  complete 1";
const char kCountLines[] = " | headers 3 | kept 2 | complete 1";

class BarProgressTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so setting the two globals here keeps one
    // test's clock and width from reaching the next.
    BarProgressTest()
    {
        fakeNow = 1000;
        narrowColumns = 200;
        counters.inputLength = 800 * MiB;
        counters.headersFound = 3;
        counters.filesExtracted = 2;
        counters.completeFiles = 1;
    }
    BarProgress Bar(BarProgress::Display display)
    {
        return BarProgress(counters, out.File(), display, &FakeClock, &FakeColumns);
    }
    // Reports at a steady 10 MiB/s every tenth of a second, an update
    // requested before each, from `from` tenths after the start until `to`.
    void Scan(BarProgress& bar, int from, int to)
    {
        for (int tenth = from; tenth <= to; ++tenth) {
            // The clock is set, not advanced, so the bar must have been started at 1000, and a
            // second call can go on where the first stopped. At tenth 30 the clock reads 1003.0
            // and the position is 30 MiB. Integer division would move the clock only once in ten
            // reports.
            fakeNow = 1000 + tenth / 10.0;
            bar.RequestUpdate();
            bar.ReportProgress(tenth * MiB);
        }
    }
    // The closing output with the blanks that cover a longer line removed.
    static std::string WithoutPadding(std::string text)
    {
        for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', end + 1)) {
            size_t start = end;
            while (start > 0 && text[start - 1] == ' ')
                --start;
            text.erase(start, end - start);
            // The erase moved the newline to start, so the search has to go on from there. In "ab
            // \n\n" the first newline moves from 4 to 2 and the second to 3; searching on from the
            // old end would miss it.
            end = start;
        }
        return text;
    }
    ExtractionCounters counters;
    CapturedOutput out;
};

// A rewrite needs both a pending request and a tenth of a second since the last line. The
// percentage is cut, not rounded: 6 of 800 MiB is 0.75 % and shows as 0.7%.
TEST_F(BarProgressTest, TerminalLineIsRewrittenInPlaceAtMostTenTimesASecond)
{
    BarProgress bar = Bar(BarProgress::Display::Terminal);
    bar.Start();
    bar.ReportProgress(0);  // the first report shows the line at once
    const std::string first =
        std::string("\r0.0%  0 B of 800 MiB  speed and time left unknown") + kCounts;
    EXPECT_EQ(out.Text(), first);

    fakeNow += 0.5;
    bar.ReportProgress(5 * MiB);  // no update requested: nothing, however late
    bar.RequestUpdate();
    fakeNow += 0.05;
    bar.ReportProgress(6 * MiB);  // requested, and the last line is 0.55 s old: shown
    const std::string second =
        std::string("\r0.7%  6.00 MiB of 800 MiB  speed and time left unknown") + kCounts;
    EXPECT_EQ(out.Text(), first + second);
    bar.RequestUpdate();
    fakeNow += 0.05;
    bar.ReportProgress(7 * MiB);  // 0.05 s after the last line: not yet
    EXPECT_EQ(out.Text(), first + second);
    EXPECT_EQ(out.Text().find('\n'), std::string::npos);
}

TEST_F(BarProgressTest, TerminalLineShowsSpeedTimeLeftAndTheFileBeingWritten)
{
    BarProgress bar = Bar(BarProgress::Display::Terminal);
    bar.Start();
    Scan(bar, 0, 30);
    bar.ImageStarted(30 * MiB, "/evidence/recovered/pics00002.jpg");
    // 32 of 800 MiB is 4.0%. The remaining 768 MiB take 76.8 s at 10 MiB/s, shown as 1m 17s.
    fakeNow = 1003.2;
    bar.RequestUpdate();
    bar.ReportProgress(32 * MiB);
    const std::string text = out.Text();
    // The text holds every rewrite so far, each opened by a carriage return, so the last one marks
    // the line now showing. The file name makes it longer than the line before, hence no blanks at
    // its end.
    const std::string last = text.substr(text.rfind('\r'));
    EXPECT_EQ(last, std::string("\r4.0%  32.0 MiB of 800 MiB  10.0 MiB/s, 1m 17s left") + kCounts +
                        "  pics00002.jpg");
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST_F(BarProgressTest, NarrowTerminalDropsWholeFieldsLeastNeededFirst)
{
    struct Case {
        int columns;
        const char* line;
    };
    // A line may use one column less than the terminal has. The full line is 121 characters;
    // without the file name it is 85, without the total 74, without the complete count 62, without
    // the kept count 54. So 80 columns, with room for 79, rule out 85 and take 74. With 4 columns
    // even the percentage is cut, to 3 characters.
    const Case cases[] = {
        {200, "0.1%  1.00 MiB of 800 MiB  speed and time left unknown  headers 3  kept 2  complete 1  "
              "a-rather-long-output-name00001.jpg"},
        {100, "0.1%  1.00 MiB of 800 MiB  speed and time left unknown  headers 3  kept 2  complete 1"},
        {80, "0.1%  1.00 MiB  speed and time left unknown  headers 3  kept 2  complete 1"},
        {75, "0.1%  1.00 MiB  speed and time left unknown  headers 3  kept 2  complete 1"},  // 74 of 74
        {74, "0.1%  1.00 MiB  speed and time left unknown  headers 3  kept 2"},
        {60, "0.1%  1.00 MiB  speed and time left unknown  headers 3"},
        {4, "0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        // A new output and bar for each width: the first report then shows its line without a
        // request, and no earlier, longer line adds blanks.
        CapturedOutput captured;
        narrowColumns = c.columns;
        BarProgress bar(counters, captured.File(), BarProgress::Display::Terminal, &FakeClock, &FakeColumns);
        bar.Start();
        bar.ImageStarted(0, "/cases/a-rather-long-output-name00001.jpg");
        bar.ReportProgress(MiB);
        EXPECT_EQ(captured.Text(), std::string("\r") + c.line);
    }
}

TEST_F(BarProgressTest, ShorterLineBlanksTheRestOfTheLongerOne)
{
    BarProgress bar = Bar(BarProgress::Display::Terminal);
    bar.Start();
    bar.ImageStarted(0, "a-rather-long-output-name00001.jpg");
    bar.ReportProgress(0);
    const std::string longLine = out.Text();
    // Changed after the first line is out, so the test also needs the width to be asked again for
    // the next line.
    narrowColumns = 30;
    fakeNow += 1;
    bar.RequestUpdate();
    bar.ReportProgress(MiB);
    const std::string shortLine = out.Text().substr(longLine.size());
    // One carriage return, 14 characters of text, then blanks from index 15 on. The total would
    // fit the 29 usable columns here, but a field dropped early is not put back once later ones go
    // too.
    EXPECT_EQ(shortLine.substr(0, 16), "\r0.1%  1.00 MiB ");
    EXPECT_EQ(shortLine.size(), longLine.size());
    EXPECT_EQ(shortLine.find_first_not_of(' ', 15), std::string::npos);
}

TEST_F(BarProgressTest, MessageEndsTheOpenLineAndTheNextLineStartsBelowIt)
{
    BarProgress bar = Bar(BarProgress::Display::Terminal);
    bar.Start();
    bar.ReportProgress(0);
    // Only the line end is expected from this call; the text of the message does not pass through
    // the bar.
    bar.MessageComing(wxLOG_Error);
    bar.MessageComing(wxLOG_Error);  // no line open: nothing more
    const std::string ended = out.Text();
    ASSERT_EQ(ended.back(), '\n');
    EXPECT_EQ(ended.find('\n'), ended.size() - 1);
    fakeNow += 1;
    bar.RequestUpdate();
    bar.ReportProgress(MiB);
    // Written fresh: no blanks for a line that is no longer there.
    EXPECT_EQ(out.Text().substr(ended.size()),
              std::string("\r0.1%  1.00 MiB of 800 MiB  speed and time left unknown") + kCounts);
}

TEST_F(BarProgressTest, FinishClosesTheLineThenTheSummaryAsInEveryMode)
{
    struct Case {
        const char* name;
        BarProgress::Display display;
        wxLogLevel message;  // logged during the run; wxLOG_Max for none
        const char* summary;
        std::string closing;
    };
    // The closing line claims 100.0% only when there is a summary and no error was logged; a
    // warning does not count. Otherwise it keeps the last reported position, 20 of 800 MiB or
    // 2.5%, and says "stopped after". The 12 s run from Start at 1000 to Finish at 1012.
    const Case cases[] = {
        {"terminal", BarProgress::Display::Terminal, wxLOG_Max, "Found 3 Headers.",
         std::string("\r100.0%  800 MiB of 800 MiB  took 12s") + kCounts + "\n"},
        {"terminal after a warning", BarProgress::Display::Terminal, wxLOG_Warning, "Found 3 Headers.",
         std::string("\r100.0%  800 MiB of 800 MiB  took 12s") + kCounts + "\n"},
        {"terminal after an error", BarProgress::Display::Terminal, wxLOG_Error, "Found 3 Headers.",
         std::string("\r2.5%  20.0 MiB of 800 MiB  stopped after 12s") + kCounts + "\n"},
        {"lines", BarProgress::Display::Lines, wxLOG_Max, "Found 3 Headers.",
         std::string("Progress: 100.0% | 800 MiB of 800 MiB | took 12s") + kCountLines + "\n"},
        {"lines, no summary", BarProgress::Display::Lines, wxLOG_Max, "",
         std::string("Progress: 2.5% | 20.0 MiB of 800 MiB | stopped after 12s") + kCountLines + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedOutput captured;
        // The case before left the clock at 1012.
        fakeNow = 1000;
        BarProgress bar(counters, captured.File(), c.display, &FakeClock, &FakeColumns);
        bar.Start();
        fakeNow = 1002;
        bar.ReportProgress(20 * MiB);
        if (c.message != wxLOG_Max)
            bar.MessageComing(c.message);
        // Taken after the message, so that the first line and the line end the message caused stay
        // out of the comparison.
        const size_t before = captured.Text().size();
        fakeNow = 1012;
        bar.Finish(c.summary);
        EXPECT_EQ(WithoutPadding(captured.Text().substr(before)), c.closing + "\n" + c.summary + "\n");
    }
}

// Without a single report there is no closing line, not even after an error; what remains is the
// line end before the empty summary and the one after it.
TEST_F(BarProgressTest, NothingScannedMeansJustTheSummary)
{
    for (BarProgress::Display display : {BarProgress::Display::Terminal, BarProgress::Display::Lines}) {
        CapturedOutput captured;
        BarProgress bar(counters, captured.File(), display, &FakeClock, &FakeColumns);
        bar.Start();
        bar.MessageComing(wxLOG_Error);  // the input could not be opened
        bar.Finish("");
        EXPECT_EQ(captured.Text(), "\n\n");
    }
}

TEST_F(BarProgressTest, PlainLinesComeEveryFiveSecondsAtMost)
{
    BarProgress bar = Bar(BarProgress::Display::Lines);
    bar.Start();
    Scan(bar, 0, 49);
    EXPECT_EQ(out.Text(), "");  // not at the start: the first line after five seconds
    // Lines fall due at tenths 50 and 100; the next would come at 150, past the end of this scan.
    // At 50 MiB the remaining 750 MiB take 75 s, or 1m 15s, and 6.25 % is shown as 6.2%.
    Scan(bar, 50, 140);
    EXPECT_EQ(out.Text(),
              std::string("Progress: 6.2% | 50.0 MiB of 800 MiB | 10.0 MiB/s, 1m 15s left") + kCountLines +
                  "\n" + "Progress: 12.5% | 100 MiB of 800 MiB | 10.0 MiB/s, 1m 10s left" + kCountLines + "\n");
}

}  // namespace

}  // namespace salvora
