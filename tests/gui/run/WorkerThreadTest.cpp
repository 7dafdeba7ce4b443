// The percent the worker reports while it scans.

#include <gtest/gtest.h>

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

}  // namespace salvora
