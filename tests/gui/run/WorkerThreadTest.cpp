// The percent the worker reports while it scans.

#include <vector>

#include <gtest/gtest.h>

#include "ThreadedRun.h"
#include "WorkerThread.h"

namespace salvora {

struct PercentCase {
    int64_t position;
    int64_t length;
    int percent;
};

class ProgressPercentTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(ProgressPercentTest, StaysWithinOneAndNinetyNine)
{
    EXPECT_EQ(ProgressPercent(GetParam().position, GetParam().length), GetParam().percent);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ProgressPercentTest,
    ::testing::Values(PercentCase{0, 1000, 1},           // never 0 while scanning
                      PercentCase{9, 1000, 1},           // rounded down to 0, shown as 1
                      PercentCase{500, 1000, 50},
                      PercentCase{999, 1000, 99},        // rounded down
                      PercentCase{1000, 1000, 99},       // 100 is kept for the result
                      PercentCase{(int64_t(1) << 42) / 3, int64_t(1) << 42, 33},  // beyond 32 bits
                      PercentCase{0, 0, 1}),
    [](const ::testing::TestParamInfo<PercentCase>& paramInfo) {
        return "At" + std::to_string(paramInfo.param.position) + "Of" + std::to_string(paramInfo.param.length);
    });

TEST(ProgressText, CountsInTheOrderHeadersFilesComplete)
{
    ExtractionCounters counters;
    counters.headersFound = 7;
    counters.filesExtracted = 5;
    counters.completeFiles = 3;
    EXPECT_EQ(ProgressText(counters), "Headers: 7,  Files: 5,  Complete files: 3.");
}

// Every setting of the window that keeps a run on one thread is named in the
// result by the window's label, never by a console switch: the engine's
// reason reaches the window's hooks (not the log, which would fail the run).
TEST(OneThreadText, NamesTheWindowsSettingsInItsOwnWords)
{
    struct Recorder : RunHooks {
        void ReportProgress(int64_t) override {}
        bool OneThreadOnly(const wxString& why) override
        {
            said = why;
            return true;
        }
        wxString said;
    };
    const std::vector<void (*)(ExtractionSettings&)> windowSettings{
        [](ExtractionSettings& s) { s.skipFirstHeader = true; },
        [](ExtractionSettings& s) { s.skipEverySecondHeader = true; },
        [](ExtractionSettings& s) { s.skipDuplicates = true; },
        [](ExtractionSettings& s) { s.embedded = EmbeddedImages::Apart; },
        [](ExtractionSettings& s) { s.sqlite = true; },
        [](ExtractionSettings& s) { s.resume.active = true; },
        [](ExtractionSettings& s) { s.fragments = true; },
        [](ExtractionSettings& s) { s.unallocated = true; },
        [](ExtractionSettings& s) { s.byDate = ByDate::Day; },
    };
    for (size_t k = 0; k < windowSettings.size(); ++k) {
        ExtractionSettings settings;
        settings.threads = 2;
        windowSettings[k](settings);
        Recorder hooks;
        EXPECT_EQ(ThreadsFor(settings, OpenedInput(), false, &hooks), 1) << k;
        ASSERT_FALSE(hooks.said.empty()) << k;
        const wxString text = OneThreadText(hooks.said);
        EXPECT_TRUE(text.StartsWith("Threads: this run used one thread (")) << text;
        EXPECT_FALSE(text.Contains("--") || text.Contains(" -")) << text;
    }
}

}  // namespace salvora
