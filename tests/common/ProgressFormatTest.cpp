// The progress texts both programs show: sizes, durations, percent, and the
// speed of the recent past with the time left at that speed.

#include <gtest/gtest.h>

#include <string>

#include "ProgressFormat.h"

namespace salvora {

namespace {

constexpr int64_t KiB = 1024;
constexpr int64_t MiB = KiB * 1024;
constexpr int64_t GiB = MiB * 1024;
constexpr int64_t TiB = GiB * 1024;

// Samples ten times a second from `from` to `to` seconds at a steady speed,
// continuing from `position`; returns the position reached.
int64_t Feed(RecentRate& rate, double from, double to, double bytesPerSecond, int64_t position)
{
    for (double t = from; t <= to + 1e-9; t += 0.1) {
        rate.Add(t, position);
        position += static_cast<int64_t>(bytesPerSecond * 0.1);
    }
    return position;
}

}  // namespace

TEST(BytesText, ThreeDigitsInBinaryUnits)
{
    const std::pair<int64_t, const char*> cases[] = {
        {-5, "0 B"},
        {0, "0 B"},
        {999, "999 B"},
        {1000, "0.98 KiB"},  // four digits of bytes would be wider than any other size
        {4 * KiB, "4.00 KiB"},
        {10 * KiB - 1, "10.0 KiB"},  // 9.999 rounds to a three-digit text, not "10.00"
        {100 * KiB - 1, "100 KiB"},
        {999 * KiB, "999 KiB"},
        {1000 * KiB, "0.98 MiB"},
        {846 * GiB, "846 GiB"},
        {2000000000000, "1.82 TiB"},  // a "2 TB" disk
        {INT64_MAX, "8.00 EiB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(BytesText(bytes), text) << bytes;
}

TEST(DurationText, ShowsTheTwoLargestUnits)
{
    const std::pair<double, const char*> cases[] = {
        {-3, "0s"},         {0.4, "0s"},         {59.4, "59s"},        {59.6, "1m 00s"},
        {725, "12m 05s"},   {3599, "59m 59s"},   {3600, "1h 00m"},     {11220, "3h 07m"},
        {359999, "99h 59m"}, {360000, "4d 04h"}, {442800, "5d 03h"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(DurationText(seconds), text) << seconds;
}

TEST(PercentText, RoundsDownAndStopsShortOfTheEndWhileRunning)
{
    struct Case {
        int64_t position, length;
        bool finished;
        const char* text;
    };
    const Case cases[] = {
        {0, 1000, false, "0.0%"},
        {423, 1000, false, "42.3%"},
        {4239, 10000, false, "42.3%"},
        {999, 1000, false, "99.9%"},
        {1000, 1000, false, "99.9%"},
        {1000, 1000, true, "100.0%"},
        {99999999999999999, 100000000000000000, false, "99.9%"},  // 1 - 1e-17 is 1.0 as a double
        {TiB, 2 * TiB, false, "50.0%"},
        {5, 0, false, "0.0%"},
        {-5, 1000, false, "0.0%"},
        {2000, 1000, true, "100.0%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PercentText(c.position, c.length, c.finished), c.text)
            << c.position << " of " << c.length << (c.finished ? " finished" : "");
}

TEST(RecentRate, IsUnknownUntilTheSamplesSpanTheShortestTime)
{
    RecentRate rate(5.0, 2.0);
    EXPECT_FALSE(rate.BytesPerSecond());
    rate.Add(10.0, 0);
    EXPECT_FALSE(rate.BytesPerSecond());
    rate.Add(11.9, 19 * MiB);
    EXPECT_FALSE(rate.BytesPerSecond());
    rate.Add(12.0, 20 * MiB);
    ASSERT_TRUE(rate.BytesPerSecond());
    EXPECT_DOUBLE_EQ(*rate.BytesPerSecond(), 10.0 * MiB);
}

TEST(RecentRate, ForgetsTheBeginningOfTheRun)
{
    // A fast start (the first gigabytes from the cache) and then a slower
    // steady read: the speed is the steady one, not the average since the start.
    RecentRate rate;
    int64_t position = Feed(rate, 0.0, 30.0, 1000.0 * MiB, 0);
    position = Feed(rate, 30.1, 60.0, 50.0 * MiB, position);
    ASSERT_TRUE(rate.BytesPerSecond());
    EXPECT_NEAR(*rate.BytesPerSecond(), 50.0 * MiB, 1.0 * MiB);
}

TEST(RecentRate, RecoversWithinTheWindowAfterASlowStretch)
{
    RecentRate rate(5.0, 2.0);
    int64_t position = Feed(rate, 0.0, 20.0, 100.0 * MiB, 0);
    // Bad sectors: a minute at 4 KiB/s, then one read that hangs for 30 s
    // (no sample at all while it hangs).
    position = Feed(rate, 20.1, 80.0, 4.0 * KiB, position);
    ASSERT_TRUE(rate.BytesPerSecond());
    EXPECT_LT(*rate.BytesPerSecond(), 10.0 * KiB);
    rate.Add(110.0, position);
    EXPECT_LT(*rate.BytesPerSecond(), 10.0 * KiB);
    // Back to full speed: a window later only the fast samples count.
    position = Feed(rate, 110.1, 115.2, 100.0 * MiB, position);
    ASSERT_TRUE(rate.BytesPerSecond());
    EXPECT_NEAR(*rate.BytesPerSecond(), 100.0 * MiB, 2.0 * MiB);
}

TEST(RecentRate, StartsOverWhenThePositionGoesBack)
{
    RecentRate rate;
    Feed(rate, 0.0, 10.0, 100.0 * MiB, 50 * GiB);
    ASSERT_TRUE(rate.BytesPerSecond());
    rate.Add(10.5, 0);  // a new run on the same window
    EXPECT_FALSE(rate.BytesPerSecond());
    Feed(rate, 10.6, 13.0, 10.0 * MiB, MiB);
    EXPECT_NEAR(*rate.BytesPerSecond(), 10.0 * MiB, 0.1 * MiB);
    rate.Clear();
    EXPECT_FALSE(rate.BytesPerSecond());
}

TEST(SpeedAndTimeLeftText, SaysWhatIsKnown)
{
    RecentRate unknown;
    EXPECT_EQ(SpeedAndTimeLeftText(unknown, 0, TiB), "speed and time left unknown");

    RecentRate steady;
    steady.Add(0.0, 0);
    steady.Add(4.0, 400 * MiB);  // 100 MiB/s
    EXPECT_EQ(SpeedAndTimeLeftText(steady, 400 * MiB, 400 * MiB + 100 * MiB * 725),
              "100 MiB/s, 12m 05s left");
    EXPECT_EQ(SpeedAndTimeLeftText(steady, 400 * MiB, 400 * MiB), "100 MiB/s, 0s left");
    EXPECT_EQ(SpeedAndTimeLeftText(steady, 2 * TiB, TiB), "100 MiB/s, 0s left");

    RecentRate stalled;
    stalled.Add(0.0, 5 * GiB);
    stalled.Add(3.0, 5 * GiB);
    EXPECT_EQ(SpeedAndTimeLeftText(stalled, 5 * GiB, TiB), "0 B/s, time left unknown");

    RecentRate crawling;  // 100 bytes a second on 2 TiB: longer than any honest estimate
    crawling.Add(0.0, 0);
    crawling.Add(3.0, 300);
    EXPECT_EQ(SpeedAndTimeLeftText(crawling, 300, 2 * TiB), "100 B/s, time left unknown");
}

}  // namespace salvora
