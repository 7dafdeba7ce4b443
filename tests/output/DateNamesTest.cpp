/*
 * Checks how a photo's date texts become names and times, and how a camera name becomes a folder
 * name. ReadPhotoMoment turns three texts into one moment, which MomentName and MomentFileTime
 * then take. The date alone decides whether the moment is valid; sub-seconds and an offset that
 * can't be read count as zero.
 */
#include <gtest/gtest.h>

#include "DateNames.h"

namespace salvora {

TEST(DateNames, OnlyRealMomentsAreDates)
{
    struct Case {
        const char* date;
        const char* subSeconds;
        const char* offset;
        bool valid;
        const char* name;
        long nanoseconds;
        int offsetMinutes;
    };
    // 2024 is a leap year, so 02:29 passes there and fails in 2023. Sub-seconds are a decimal
    // fraction, so "5" is half a second, 500000000 ns, and -05:30 is -(5 * 60 + 30) = -330
    // minutes.
    const Case cases[] = {
        {"2024:02:29 23:59:58", "", "", true, "2024-02-29_23-59-58", 0, 0},
        {"2024:05:01 07:08:09", "123", "+02:00", true, "2024-05-01_07-08-09", 123000000, 120},
        {"2024:05:01 07:08:09", "5", "-05:30", true, "2024-05-01_07-08-09", 500000000, -330},
        {"2024:05:01 07:08:09", "12x", "+2:00", true, "2024-05-01_07-08-09", 0, 0},  // unreadable extras passed over
        {"0001:01:01 00:00:00", "", "", true, "0001-01-01_00-00-00", 0, 0},
        {"2024:05:01 07:08:09  ", "", "", true, "2024-05-01_07-08-09", 0, 0},
        {"0000:00:00 00:00:00", "", "", false, "", 0, 0},
        {"2024:13:45 99:99:99", "", "", false, "", 0, 0},
        {"2023:02:29 12:00:00", "", "", false, "", 0, 0},
        {"2024:04:31 12:00:00", "", "", false, "", 0, 0},
        {"2024:05:01 24:00:00", "", "", false, "", 0, 0},
        {"2024:05:01 23:60:00", "", "", false, "", 0, 0},
        {"2024:05:01 23:59:60", "", "", false, "", 0, 0},
        {"    :  :     :  :  ", "", "", false, "", 0, 0},
        {"2024-05-01 07:08:09", "", "", false, "", 0, 0},
        {"2024:05:01", "", "", false, "", 0, 0},
        {"", "", "", false, "", 0, 0},
        {"2024:05:01 07:08:09x", "", "", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        const PhotoMoment m = ReadPhotoMoment(c.date, c.subSeconds, c.offset);
        EXPECT_EQ(m.valid, c.valid);
        // For a refused date only the valid flag is checked; the other fields are left open.
        if (!c.valid)
            continue;
        EXPECT_EQ(MomentName(m), c.name);
        EXPECT_EQ(m.nanoseconds, c.nanoseconds);
        EXPECT_EQ(m.offsetMinutes, c.offsetMinutes);
    }
    // With its offset the file time is that moment: 2024-05-01 07:08:09 +02:00 is 05:08:09 UTC.
    const timespec t = MomentFileTime(ReadPhotoMoment("2024:05:01 07:08:09", "25", "+02:00"));
    EXPECT_EQ(t.tv_sec, 1714540089);
    EXPECT_EQ(t.tv_nsec, 250000000);
}

// Separators become underscores, and so does each dot of "..", which would otherwise name the
// parent folder; a blank name gets a fixed one.
TEST(DateNames, CameraFolderNamesHoldNoPath)
{
    EXPECT_EQ(CameraFolderName("SV-1 Fixture"), "SV-1 Fixture");
    EXPECT_EQ(CameraFolderName("a/b\\c"), "a_b_c");
    EXPECT_EQ(CameraFolderName(".."), "__");
    EXPECT_EQ(CameraFolderName("  "), "unknown camera");
    EXPECT_EQ(CameraFolderName(""), "unknown camera");
}

}  // namespace salvora
