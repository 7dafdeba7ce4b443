// Sizes and dimensions as typed by users: what both programs accept for the
// filters and what they refuse.

#include <gtest/gtest.h>

#include "SizeText.h"

namespace salvora {

TEST(ParseByteSize, AcceptsBytesAndBinarySuffixes)
{
    // The last two rows test the top of the range: 17179869183 is 2^34 - 1, so shifted left by 30
    // it gives 2^64 - 2^30, which still fits. Leading zeros do not mean octal.
    const struct {
        const char* text;
        uint64_t bytes;
    } cases[] = {{"1", 1},           {"4096", 4096},       {"64K", 64u << 10}, {"64k", 64u << 10},
                 {"64M", 64u << 20}, {"2G", 2ull << 30},   {"2g", 2ull << 30}, {"007", 7},
                 {"18446744073709551615", UINT64_MAX},      {"17179869183G", 17179869183ull << 30}};
    for (const auto& c : cases) {
        uint64_t bytes = 0;
        EXPECT_TRUE(ParseByteSize(c.text, bytes)) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
}

TEST(ParseByteSize, RefusesWhatIsNotAPositiveSize)
{
    // The value 2^64 is refused both as plain digits and as 17179869184G, which is 2^34 times 2^30
    // and would wrap to 0 in 64 bits.
    for (const char* text : {"", "0", "0K", "-1", "-5M", "+5", "abc", "12abc", "1.5M", "5T", "K", " 5", "5 ",
                             "18446744073709551616", "17179869184G", "99999999999999999999999"}) {
        // Starting from 42 shows that a refused text leaves the caller's value untouched.
        uint64_t bytes = 42;
        EXPECT_FALSE(ParseByteSize(text, bytes)) << text;
        EXPECT_EQ(bytes, 42u) << text;
    }
}

TEST(ParsePixels, ReadsWidthByHeight)
{
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(ParsePixels("640x480", w, h));
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    ASSERT_TRUE(ParsePixels("1x65535", w, h));
    EXPECT_EQ(h, 65535u);
    for (const char* text : {"", "640", "640x", "x480", "0x480", "640x0", "-640x480", "640X480", "640x480x2",
                             "65536x1", "6 40x480", "640*480"})
        EXPECT_FALSE(ParsePixels(text, w, h)) << text;
}

TEST(ByteSizeText, WritesTheLargestWholeUnit)
{
    // A suffix needs an exact multiple: 1000 does not divide by 1024 and stays plain, while 3072
    // becomes 3K.
    EXPECT_EQ(ByteSizeText(64u << 20), "64M");
    EXPECT_EQ(ByteSizeText(1000), "1000");
    EXPECT_EQ(ByteSizeText(3u << 10), "3K");
    EXPECT_EQ(ByteSizeText(2ull << 30), "2G");
}

}  // namespace salvora
