/*
 * Checks the hunt for JPEG headers at three levels: the match of four bytes, the scan of one
 * buffer and the walk over a whole source block by block. The walk is driven through Searcher,
 * which a test loads with bytes, and where needed with faults, a cancel or free-space stretches,
 * before calling From for the position found. Reads are 4096 bytes long and start 4092 bytes
 * apart, so that a four-byte header across a border is whole in one of them; many offsets here are
 * chosen around multiples of 4092.
 */
#include <gtest/gtest.h>

#include "EngineRun.h"
#include "HeaderSearch.h"
#include "RunContext.h"

namespace salvora {

namespace {

struct Searcher {
    explicit Searcher(Bytes data, HeaderType type = HeaderType::Any) : source(std::move(data))
    {
        settings.headerType = type;
    }
    // SearchHeader takes the position by reference and overwrites it: the header's offset on
    // success, -1 when none is found. Each call builds a new context from the members, so source
    // faults, hooks and ranges must be set before it.
    int64_t From(int64_t position)
    {
        RunContext context(source, settings, counters, "out", hooks, FileIdentity());
        context.searchRanges = ranges;
        SearchHeader(context, position);
        return position;
    }
    MemorySource source;
    ExtractionSettings settings;
    ExtractionCounters counters;
    RecordingHooks hooks;
    std::optional<std::vector<SearchRange>> ranges;  ///< a free-space run's stretches
};

// Zeros around the planted bytes cannot form a header by chance. The copy is unchecked: offset
// plus the length of bytes must not exceed total.
Bytes At(size_t offset, const Bytes& bytes, size_t total)
{
    Bytes all(total, 0x00);
    std::copy(bytes.begin(), bytes.end(), all.begin() + static_cast<long>(offset));
    return all;
}

}  // namespace

TEST(HeaderPattern, FourthByteDecidesByType)
{
    struct Case { const char* bytes; bool any, jfif, exif; };
    // E0 counts as JFIF and E1 as EXIF; Any takes both and other values too, but not D8, D9 or FF.
    // The last three rows each spoil one of the first three bytes.
    const Case cases[] = {
        {"FF D8 FF E0", true, true, false},
        {"FF D8 FF E1", true, false, true},
        {"FF D8 FF DB", true, false, false},
        {"FF D8 FF 00", true, false, false},
        {"FF D8 FF C4", true, false, false},
        {"FF D8 FF D8", false, false, false},
        {"FF D8 FF D9", false, false, false},
        {"FF D8 FF FF", false, false, false},
        {"FF D9 FF E0", false, false, false},
        {"FE D8 FF E0", false, false, false},
        {"FF D8 FE E0", false, false, false},
    };
    for (const Case& c : cases) {
        const Bytes b = FromHex(c.bytes);
        EXPECT_EQ(MatchesHeader(b.data(), HeaderType::Any), c.any) << c.bytes;
        EXPECT_EQ(MatchesHeader(b.data(), HeaderType::JFIF), c.jfif) << c.bytes;
        EXPECT_EQ(MatchesHeader(b.data(), HeaderType::EXIF), c.exif) << c.bytes;
        // Values other than JFIF and EXIF behave as Any.
        EXPECT_EQ(MatchesHeader(b.data(), static_cast<HeaderType>(3)), c.any) << c.bytes;
    }
}

TEST(HeaderSearch, FindsHeadersAtTheirOffsets)
{
    const Bytes header = FromHex("FF D8 FF E0 00");
    struct Case { size_t offset; size_t total; int64_t from; int64_t expected; };
    const Case cases[] = {
        {0, 100, 0, 0},              // at the start of the file
        {37, 100, 37, 37},           // exactly at the search position
        {37, 100, 38, -1},           // already passed
        {4094, 9000, 0, 4094},       // straddles the end of the first 4096-byte read
        {4092, 9000, 0, 4092},       // first offset of the second block
        {4091, 9000, 0, 4091},       // last offset of the first block
        {8184 + 4093, 20000, 0, 8184 + 4093},
        {5 * 1024 * 1024 + 3, 6 * 1024 * 1024, 0, 5 * 1024 * 1024 + 3},  // beyond the read-ahead window
    };
    for (const Case& c : cases) {
        // For the row at 8184 + 4093 = 12277 the header starts one byte into the fourth block,
        // since 3 * 4092 = 12276.
        Searcher s(At(c.offset, header, c.total));
        EXPECT_EQ(s.From(c.from), c.expected) << "header at " << c.offset << " from " << c.from;
    }
}

TEST(HeaderSearch, NeedsOneByteAfterTheFourHeaderBytes)
{
    const Bytes header = FromHex("FF D8 FF E0");
    // The lengths put the file's tail on and around block borders: with 8189 bytes the accepted
    // header starts at 8184 = 2 * 4092, the first byte of the third block, and the refused one at
    // 8185.
    for (size_t total : {size_t(10), size_t(4096), size_t(4097), size_t(8188), size_t(8189), size_t(12000)}) {
        Searcher last(At(total - 4, header, total));
        EXPECT_EQ(last.From(0), -1) << "header in the last four bytes of " << total;
        Searcher one(At(total - 5, header, total));
        EXPECT_EQ(one.From(0), static_cast<int64_t>(total - 5)) << "one byte follows, length " << total;
    }
    for (size_t n = 0; n <= 4; ++n) {
        Bytes tiny = FromHex("FF D8 FF E0");
        tiny.resize(n);
        EXPECT_EQ(Searcher(tiny).From(0), -1) << n << " bytes";
    }
}

TEST(HeaderSearch, RefusedPatternDoesNotHideTheNextOne)
{
    // Offset 0 is refused for its fourth byte D8, yet the header at 2 shares its last two bytes.
    // Stepping four bytes on after a refusal would miss it.
    const Bytes data = FromHex("FF D8 FF D8 FF E0 00 10 4A 46");
    EXPECT_EQ(Searcher(data, HeaderType::JFIF).From(0), 2);
    EXPECT_EQ(Searcher(data, HeaderType::Any).From(0), 2);
    EXPECT_EQ(Searcher(data, HeaderType::EXIF).From(0), -1);
    EXPECT_EQ(Searcher(FromHex("FF D8 FF FF FF FF 00 00"), HeaderType::Any).From(0), -1);
}

TEST(HeaderSearch, ReportsEveryBlockAndStopsOnCancel)
{
    // 3 full blocks of zeros then a short one: blocks start every 4092 bytes.
    Searcher s(Bytes(4092 * 3 + 100, 0));
    // Blocks are counted from the starting position, not from the file's start: 10, 10 + 4092 =
    // 4102 and so on. The last, at 12286, has only 90 bytes left.
    EXPECT_EQ(s.From(10), -1);
    EXPECT_EQ(s.hooks.positions, (std::vector<int64_t>{10, 4102, 8194, 12286}));
    EXPECT_EQ(s.hooks.asked, 3);  // asked after each full block without a header

    // Going through all 100000 bytes would take 25 blocks; the cancel ends the search after the
    // second is reported, with the same -1 as a search that found nothing.
    Searcher cancelled(Bytes(100000, 0));
    cancelled.hooks.cancelAfter = 1;
    EXPECT_EQ(cancelled.From(0), -1);
    EXPECT_EQ(cancelled.hooks.positions, (std::vector<int64_t>{0, 4092}));
}

TEST(HeaderSearch, UnreadableStretchIsSkipped)
{
    // A bad stretch before the header: searched past. Everything unreadable
    // from some point on: the search ends there.
    Bytes data(100000, 0);
    const Bytes header = FromHex("FF D8 FF E0");
    std::copy(header.begin(), header.end(), data.begin() + 60000);
    Searcher bad(data);
    // The bad bytes end at 54096, well before the header at 60000. With failAt below, the header
    // itself lies in the unreadable part.
    bad.source.bad = {MediaRange{50000, 4096}};
    EXPECT_EQ(bad.From(0), 60000);
    Searcher rest(data);
    rest.source.failAt = 50000;
    EXPECT_EQ(rest.From(0), -1);
}

TEST(HeaderSearch, FindHeaderAtEveryOffsetOfAWideBlock)
{
    // Offsets in every lane of a 16-byte step, near the limit, and refused
    // candidates (FF D8 FF D8) ahead of the real header in the same step.
    const Bytes header = FromHex("FF D8 FF E1");
    const Bytes refused = FromHex("FF D8 FF D8");
    // The limits are 17, 32 and 96: one 16-byte step and one offset over, then exactly two and six
    // steps, so both the wide loop and its leftover are reached.
    for (size_t n : {size_t(21), size_t(36), size_t(100)}) {
        const size_t limit = n - 4;
        for (size_t at = 0; at + 4 <= n; ++at) {
            // Filling with FF makes every filler byte look like the start of a header, so a search
            // that trusts the first byte alone would fail here.
            Bytes data(n, 0xFF);
            std::copy(header.begin(), header.end(), data.begin() + static_cast<long>(at));
            if (at >= 4)
                std::copy(refused.begin(), refused.end(), data.begin() + static_cast<long>(at - 4));
            // The limit is exclusive and counts starting offsets. At n - 4 the header still fits
            // in the data but must not be reported.
            const int64_t expected = at < limit ? static_cast<int64_t>(at) : -1;
            EXPECT_EQ(FindHeader(data.data(), limit, HeaderType::EXIF), expected) << "n " << n << " at " << at;
        }
    }
}

TEST(HeaderSearch, FreeSpaceLooksOnlyInItsStretchesAndOnTheirGrid)
{
    const Bytes header = FromHex("FF D8 FF E0 00");
    struct Case {
        const char* what;
        std::vector<size_t> headers;
        std::vector<SearchRange> ranges;
        int64_t from;
        int64_t expected;
    };
    // A stretch is start, exclusive end and grid step. Only the header's first byte has to lie
    // inside, so 9499 is found in 8000 to 9500 though its other bytes lie beyond. With step 512
    // from 4608, offset 5121 is 513 in and passed over, while 5632 is 1024 in and found.
    const std::vector<Case> cases = {
        {"outside every stretch", {100, 9000}, {{8000, 9500, 1}}, 0, 9000},
        {"off the block grid", {5000, 9000}, {{4608, 6000, 512}, {8000, 9500, 1}}, 0, 9000},
        {"on the block grid", {5121, 5632}, {{4608, 6000, 512}}, 0, 5632},
        {"grid of a stretch beyond the window", {70100, 74096}, {{70000, 90000, 4096}}, 0, 74096},
        {"after the last stretch", {9000, 12000}, {{8000, 9500, 1}}, 9001, -1},
        {"last byte of a stretch", {9499}, {{8000, 9500, 1}}, 0, 9499},
        {"just past a stretch", {9499}, {{8000, 9499, 1}}, 0, -1},
        {"next stretch from a position between", {9000, 12000}, {{8000, 9500, 1}, {12000, 12001, 1}}, 9500, 12000},
        {"grid counted from the stretch, the position inside it", {4608 + 1024}, {{4608, 6000, 512}}, 4700, 5632},
    };
    for (const Case& c : cases) {
        Bytes data(100000, 0x00);
        for (size_t at : c.headers)
            std::copy(header.begin(), header.end(), data.begin() + static_cast<long>(at));
        Searcher s(data);
        s.ranges = c.ranges;
        EXPECT_EQ(s.From(c.from), c.expected) << c.what;
    }
}

}  // namespace salvora
