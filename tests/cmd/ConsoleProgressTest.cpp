// The console progress hook on a clock the test moves by hand: when lines
// come, what they say, and that quiet mode writes nothing.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CapturedOutput.h"
#include "ConsoleProgress.h"

namespace salvora {

namespace {

// Whole seconds, at file scope because the hook takes its clock as a plain function pointer. The
// unnamed namespace keeps it apart from the variable of the same name in the bar's tests.
time_t fakeNow = 1000000;
time_t FakeClock() { return fakeNow; }

class ConsoleProgressTest : public testing::Test {
protected:
    ConsoleProgressTest()
    {
        fakeNow = 1000000;
        counters.inputLength = 1000;
        counters.headersFound = 3;
        counters.filesExtracted = 2;
        counters.completeFiles = 1;
    }
    ExtractionSettings settings;
    ExtractionCounters counters;
    CapturedOutput out;
};

TEST_F(ConsoleProgressTest, WritesADotPerReportAndNoLineWithinFiveSeconds)
{
    ConsoleProgress progress(settings, counters, out.File(), &FakeClock);
    progress.Start();
    progress.ReportProgress(0);
    fakeNow += 5;  // due time reached, not passed
    progress.ReportProgress(500);
    EXPECT_EQ(out.Text(), "..");
}

TEST_F(ConsoleProgressTest, LinesComeAfterTheDueTimeHasPassedAndAtLeastFiveSecondsApart)
{
    ConsoleProgress progress(settings, counters, out.File(), &FakeClock);
    progress.Start();
    // The first line is due 5 s after the start and comes at 6 s, which moves the due time to 11
    // s. The report at 11 s only reaches it and adds a dot; the one at 12 s passes it. That is why
    // two dots stand before the second line.
    fakeNow += 6;
    progress.ReportProgress(250);
    fakeNow += 5;
    progress.ReportProgress(500);
    fakeNow += 1;
    progress.ReportProgress(999);
    EXPECT_EQ(out.Text(),
              ".\nProgress: 25%, Headers: 3,  Files: 2,  Complete files: 1.\n"
              "..\nProgress: 99%, Headers: 3,  Files: 2,  Complete files: 1.\n");
}

TEST_F(ConsoleProgressTest, QuietWritesNothingUntilTheSummary)
{
    settings.quiet = true;
    ConsoleProgress progress(settings, counters, out.File(), &FakeClock);
    progress.Start();
    // Long past the due time, so a line would come here if quiet mode did not hold it back.
    fakeNow += 60;
    progress.ReportProgress(10);
    progress.Finish("Found 3 Headers.");
    EXPECT_EQ(out.Text(), "\nFound 3 Headers.\n");
}

TEST_F(ConsoleProgressTest, EmptySummaryIsTwoLineEnds)
{
    ConsoleProgress progress(settings, counters, out.File(), &FakeClock);
    progress.Finish("");
    EXPECT_EQ(out.Text(), "\n\n");
}

struct PercentCase {
    int64_t position;
    int64_t length;
    const char* percent;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PercentCase. Failures then name the position and length instead of the struct's raw bytes.
void PrintTo(const PercentCase& c, std::ostream* os) { *os << c.position << " of " << c.length; }

class ProgressPercentTest : public testing::TestWithParam<PercentCase> {};

// A position equal to the length still gives 99%, and a length of 0 gives 0% instead of a division
// by zero. The other counters keep their defaults, which the expected line shows as 0.
TEST_P(ProgressPercentTest, IsRoundedDownAndNeverReaches100)
{
    ExtractionCounters counters;
    counters.inputLength = GetParam().length;
    const wxString line = ConsoleProgress::ProgressLine(GetParam().position, counters);
    EXPECT_EQ(line.ToStdString(), std::string("\nProgress: ") + GetParam().percent +
                                      ", Headers: 0,  Files: 0,  Complete files: 0.\n");
}

INSTANTIATE_TEST_SUITE_P(Positions, ProgressPercentTest,
                         testing::Values(PercentCase{0, 1000, "0%"}, PercentCase{999, 1000, "99%"},
                                         PercentCase{1000, 1000, "99%"}, PercentCase{1, 3, "33%"},
                                         // 1 - 1e-17 is 1.0 in double precision
                                         PercentCase{99999999999999999, 100000000000000000, "99%"},
                                         PercentCase{5, 0, "0%"}));

}  // namespace

}  // namespace salvora
