/*
 * Decides whether a byte range is exactly one trailer, working from its last bytes back to its
 * first. The two small predicates look only at one end of the range and also serve the full check
 * as its early exits. That check then follows the length to the directory and each entry to its
 * block. Each distance is compared with what precedes it before it is subtracted or read through,
 * so the order of the tests matters.
 */
#include "MakerTrailer.h"

#include <cstring>

namespace salvora {

namespace {

constexpr char kDirectoryTag[] = "SEFH";
constexpr char kEndTag[] = "SEFT";
constexpr size_t kDirectoryHead = 12;  // tag, version, entry count
constexpr size_t kEntryBytes = 12;     // type, distance back, size
constexpr size_t kBlockHead = 8;       // two zero bytes, type, name length
constexpr uint32_t kMaxName = 256;

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

bool MakerTrailerMayStart(const uint8_t* data, size_t n)
{
    if (n < kMakerTrailerStartBytes)
        return false;
    const uint32_t name = Le32(data + 4);
    return data[0] == 0 && data[1] == 0 && name >= 1 && name <= kMaxName;
}

bool EndsInMakerTrailerTag(const uint8_t* data, size_t n)
{
    return n >= 4 && std::memcmp(data + n - 4, kEndTag, 4) == 0;
}

std::string CheckMakerTrailer(const uint8_t* data, size_t n)
{
    if (n < kMakerTrailerTailBytes || !EndsInMakerTrailerTag(data, n))
        return "it does not end in its tag";
    if (!MakerTrailerMayStart(data, n))
        return "it does not begin with a block header";
    const size_t tail = n - kMakerTrailerTailBytes;
    const uint32_t length = Le32(data + tail);
    // Tested before the subtraction, which would wrap. With n = 100 the tail is at 92, and a
    // length of 36 puts the directory at 56.
    if (length > tail)
        return "its length leads back past its start";
    const size_t directory = tail - length;
    if (length < kDirectoryHead || std::memcmp(data + directory, kDirectoryTag, 4) != 0)
        return "its length does not lead back to its directory's tag";
    const uint32_t count = Le32(data + directory + 8);
    if (count == 0 || count > kMaxMakerTrailerEntries)
        return "its directory lists " + std::to_string(count) + " entries";
    // Equality keeps the loop's reads inside the directory: two entries need 12 + 2 * 12 = 36.
    if (kDirectoryHead + size_t(count) * kEntryBytes != length)
        return "its directory's length does not agree with its entries";
    size_t farthest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = data + directory + kDirectoryHead + size_t(i) * kEntryBytes;
        const uint32_t back = Le32(entry + 4);
        const uint32_t size = Le32(entry + 8);
        // The first test keeps the block's start from wrapping below zero, the second keeps its
        // end from running into the directory.
        if (back > directory || size > back)
            return "an entry of its directory lies outside it";
        const size_t start = directory - back;
        // The size test comes first: it makes the eight header bytes readable and the subtraction
        // from size non-negative.
        if (size < kBlockHead || data[start] != 0 || data[start + 1] != 0 || Le32(data + start + 4) > size - kBlockHead)
            return "a block of it does not begin with its header";
        if (back > farthest)
            farthest = back;
    }
    // Only the greatest distance counts, so the entries may come in any order.
    if (farthest != directory)
        return "its directory does not lead back to its start";
    return std::string();
}

}  // namespace salvora
