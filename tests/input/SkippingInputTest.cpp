#include <gtest/gtest.h>

#include <cstring>

#include "LogCapture.h"
#include "SkippingInput.h"

namespace salvora {

namespace {

// A medium of any length, zeros where readable, without holding its bytes:
// reads over a bad range stop short at it, reads inside one fail.
class Medium : public InputSource {
public:
    Medium(int64_t length_, std::vector<MediaRange> bad_) : length(length_), bad(std::move(bad_)) {}
    int64_t ReadAt(int64_t offset, void* buffer, size_t n) override
    {
        if (offset < 0)
            return -1;
        int64_t end = std::min(length, offset + static_cast<int64_t>(n));
        for (const MediaRange& range : bad) {
            if (offset >= range.offset && offset < range.offset + range.length)
                return -1;
            if (range.offset > offset)
                end = std::min(end, range.offset);
        }
        if (offset >= end)
            return 0;
        std::memset(buffer, 0, static_cast<size_t>(end - offset));
        return end - offset;
    }
    wxString ReadErrorText() const override { return "Input/output error"; }
    int64_t length;
    std::vector<MediaRange> bad;
};

wxString Said(int64_t offset, int64_t length)
{
    return wxString::Format("Error - Input at offset %lld (%lld bytes) cannot be read (Input/output error); "
                            "skipped, the search goes on after it:\ndisk.img",
                            static_cast<long long>(offset), static_cast<long long>(length));
}

}  // namespace

TEST(SkippingInput, FindsWhereEachUnreadableStretchEnds)
{
    const int64_t tib = int64_t(1) << 40;
    struct Case {
        const char* what;
        int64_t length;
        MediaRange bad;
        int64_t from;
        MediaRange said;
        int64_t maxProbes;
    };
    const Case cases[] = {
        {"one sector", 1 << 20, {4096, 512}, 4096, {4096, 512}, 8},
        {"eight sectors", 1 << 20, {4096, 4096}, 4096, {4096, 4096}, 16},
        {"at the first byte", 1 << 20, {0, 512}, 0, {0, 512}, 8},
        // The end is found to the sector: readable bytes in the last one go with it.
        {"starting and ending inside a sector", 1 << 20, {4092, 4096}, 4092, {4092, 4100}, 16},
        {"a terabyte: steps grow, then narrow down", 2 * tib, {4096, tib}, 4096, {4096, tib}, 100},
        {"to the end of the input", 10 * 4096 + 100, {4096, 9 * 4096 + 100}, 4096, {4096, 9 * 4096 + 100}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Medium medium(c.length, {c.bad});
        SkippingInput input(medium, "disk.img");
        input.SetLength(c.length);
        LogCapture log;
        EXPECT_EQ(input.ReadableFrom(c.from), c.said.offset + c.said.length);
        EXPECT_LE(input.ProbeCount(), c.maxProbes);
        EXPECT_EQ(input.UnreadableRanges(), std::vector<MediaRange>{c.said});
        // Met again (the walk of an image, then the search): said once.
        const int64_t probes = input.ProbeCount();
        EXPECT_EQ(input.ReadableFrom(c.from + 1), c.said.offset + c.said.length);
        EXPECT_EQ(input.ProbeCount(), probes);
        EXPECT_EQ(log.Errors(), std::vector<wxString>{Said(c.said.offset, c.said.length)});
    }
}

TEST(SkippingInput, EndOfInputIsNotDamage)
{
    // Where the input ends (or ended early: it shrank since it was opened).
    Medium medium(5000, {});
    SkippingInput input(medium, "disk.img");
    input.SetLength(8000);
    LogCapture log;
    EXPECT_EQ(input.ReadableFrom(5000), 5000);
    EXPECT_EQ(input.ReadableFrom(8000), 8000);
    EXPECT_EQ(input.ReadableFrom(100), 100);  // readable after all
    EXPECT_TRUE(input.UnreadableRanges().empty());
    EXPECT_EQ(log.AllErrors(), "");
}

}  // namespace salvora
