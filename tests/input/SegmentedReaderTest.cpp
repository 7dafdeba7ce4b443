#include <gtest/gtest.h>

#include "EngineRun.h"
#include "SegmentedReader.h"

namespace salvora {

namespace {

// Every byte holds the low byte of its offset; offsets are what the tests compare.
Bytes Numbered(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i);
    return b;
}

Bytes ReadAll(SegmentedReader reader, MemorySource& source, int64_t offset)
{
    reader.Fill(source, offset);
    Bytes out;
    const uint8_t* data;
    size_t length;
    while (reader.NextSpan(data, length))
        out.insert(out.end(), data, data + length);
    return out;
}

Bytes Ranges(const Bytes& source, std::initializer_list<std::pair<size_t, size_t>> ranges)
{
    Bytes out;
    for (auto [first, last] : ranges)
        out.insert(out.end(), source.begin() + static_cast<long>(first), source.begin() + static_cast<long>(last) + 1);
    return out;
}

}  // namespace

TEST(SegmentedReader, WalksBlocksForwardsBackwardsAndPlain)
{
    // Segments of 100 bytes with a gap of 10, a header at 500, a file of 730.
    MemorySource source(Numbered(730));
    const Bytes& f = source.data;
    EXPECT_EQ(ReadAll(SegmentedReader(100, 10, false), source, 500),
              Ranges(f, {{500, 589}, {600, 689}, {700, 729}}));
    EXPECT_EQ(ReadAll(SegmentedReader(100, 10, true), source, 500),
              Ranges(f, {{500, 589}, {400, 489}, {300, 389}, {200, 289}, {100, 189}, {0, 89}}));
    EXPECT_EQ(ReadAll(SegmentedReader(4096, 0, false), source, 500), Ranges(f, {{500, 729}}));
}

TEST(SegmentedReader, EdgesOfTheFile)
{
    MemorySource source(Numbered(10000));
    const Bytes& f = source.data;
    struct Case { uint64_t s, g; bool reverse; int64_t at; Bytes expected; };
    const Case cases[] = {
        // A gap of 0 reads like the plain stream.
        {8040, 0, false, 123, Ranges(f, {{123, 9999}})},
        // Plain reading of a length that is not a multiple of 4096.
        {4096, 0, false, 5000, Ranges(f, {{5000, 9999}})},
        // Reverse from less than one segment after the start: only the header's block.
        {1000, 100, true, 700, Ranges(f, {{700, 1599}})},
        // Reverse from a header near the end: the short first block, then the full ones before it.
        {1000, 100, true, 9500, Ranges(f, {{9500, 9999}, {8500, 9399}, {7500, 8399}, {6500, 7399}, {5500, 6399},
                                           {4500, 5399}, {3500, 4399}, {2500, 3399}, {1500, 2399}, {500, 1399}})},
        // A last block shorter than the usable part yields only what it holds.
        {3000, 1000, false, 100, Ranges(f, {{100, 2099}, {3100, 5099}, {6100, 8099}, {9100, 9999}})},
        // Beyond the end, and a negative offset: nothing.
        {4096, 0, false, 10000, Bytes()},
        {4096, 0, false, -5, Bytes()},
        // Unusable settings yield nothing rather than looping or reading the gap.
        {0, 0, false, 0, Bytes()},
        {100, 100, false, 0, Bytes()},
        {100, 4000, true, 5000, Bytes()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadAll(SegmentedReader(c.s, c.g, c.reverse), source, c.at), c.expected)
            << "S=" << c.s << " G=" << c.g << " reverse=" << c.reverse << " at " << c.at;
}

TEST(SegmentedReader, TinySegmentsAreReadManyAtATime)
{
    // Segments of 3 bytes, 1 of them a gap: each read takes thousands of
    // segments (it used to take one, a read call for every two bytes).
    MemorySource source(Numbered(100000));
    const Bytes all = ReadAll(SegmentedReader(3, 1, false), source, 0);
    ASSERT_EQ(all.size(), 66667u);
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], static_cast<uint8_t>(i / 2 * 3 + i % 2)) << i;
    EXPECT_LE(source.reads, 10);
}

TEST(SegmentedReader, HugeSegmentNeedsNoHugeBuffer)
{
    MemorySource source(Numbered(3 << 20));
    EXPECT_EQ(ReadAll(SegmentedReader(4294967295u, 152, false), source, 1000).size(), (3u << 20) - 1000);
}

TEST(SegmentedReader, ReadErrorEndsTheStreamThere)
{
    MemorySource source(Numbered(20000), 9000);
    EXPECT_EQ(ReadAll(SegmentedReader(4096, 0, false), source, 100), Ranges(source.data, {{100, 8999}}));
    MemorySource segmented(Numbered(20000), 9000);
    EXPECT_EQ(ReadAll(SegmentedReader(1000, 100, false), segmented, 6000),
              Ranges(segmented.data, {{6000, 6899}, {7000, 7899}, {8000, 8899}}));
    // A stretch that cannot be read inside a segment: the segment's bytes
    // before it, and nothing from the segments after it.
    for (bool reverse : {false, true}) {
        MemorySource bad(Numbered(20000), -1, {MediaRange{7500, 300}});
        EXPECT_EQ(ReadAll(SegmentedReader(1000, 100, reverse), bad, reverse ? 9000 : 6000),
                  reverse ? Ranges(bad.data, {{9000, 9899}, {8000, 8899}, {7000, 7499}})
                          : Ranges(bad.data, {{6000, 6899}, {7000, 7499}}))
            << "reverse " << reverse;
    }
}

}  // namespace salvora
