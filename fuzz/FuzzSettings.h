#pragma once
// How the fuzzer's input bytes become one run: the first kSettingsBytes bytes
// choose the settings, everything after them is the file that is scanned.
// The seed corpus is written in the same layout (make_corpus.py).

#include <cstddef>
#include <cstdint>

#include "ExtractionSettings.h"

namespace salvora {

constexpr size_t kSettingsBytes = 5;

// Byte 0: bits 0-1 header type (3 stands for an out-of-range value, which
// the engine treats as Any), bit 2 segmented, bit 3 reverse, bit 4
// complete-only, bit 5 skip first header, bit 6 skip every second header,
// bit 7 a damaged medium (DamageFromBytes).
// Bytes 1-2 and 3-4: segment and gap size codes, little-endian.
inline uint32_t SizeFromCode(uint16_t code)
{
    // The top codes stand for the values that matter most: 0, the extremes
    // of the 32-bit range and the common page layouts.
    static const uint32_t special[16] = {0,          1,          2,           3,
                                         4294967295, 4294967294, 2147483648u, 2147483647,
                                         8040,       152,        8192,        4096,
                                         65536,      1u << 20,   (1u << 20) + 1, 512};
    return code >= 0xFFF0 ? special[code - 0xFFF0] : code;
}

inline bool Damaged(const uint8_t* p)
{
    return p[0] & 128;
}

/// On a damaged medium the bytes after the settings start with the medium's
/// unreadable stretches: a count (its low two bits, 0 to 3), then for each
/// a little-endian 16-bit offset and length. The medium follows. Returns the
/// bytes taken, or 0 when they are not all there. Bit 2 of the count byte
/// sets the free-space reserve just below what is free when the run starts:
/// bits 3-5 say how far below, in 8 KiB steps (1 to 8), so the guard stops
/// the run after a few outputs. Bit 6 of the count byte drops junk (the walk
/// then also ends where image data visibly runs into other bytes).
struct Stretch {
    uint32_t offset, length;
};
inline int ReserveSteps(const uint8_t* p)
{
    return (p[0] & 4) ? 1 + ((p[0] >> 3) & 7) : 0;
}
inline bool JunkDropped(const uint8_t* p)
{
    return p[0] & 64;
}
inline size_t DamageFromBytes(const uint8_t* p, size_t n, Stretch (&out)[3], size_t& count)
{
    if (n < 1)
        return 0;
    count = p[0] & 3;
    if (n < 1 + 4 * count)
        return 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = p + 1 + 4 * i;
        out[i] = Stretch{static_cast<uint32_t>(r[0] | r[1] << 8), static_cast<uint32_t>(r[2] | r[3] << 8)};
    }
    return 1 + 4 * count;
}

inline ExtractionSettings SettingsFromBytes(const uint8_t* p)
{
    ExtractionSettings s;
    s.headerType = static_cast<HeaderType>(p[0] & 3);
    s.segmented = p[0] & 4;
    s.reverseOrder = p[0] & 8;
    s.completeOnly = p[0] & 16;
    s.skipFirstHeader = p[0] & 32;
    s.skipEverySecondHeader = p[0] & 64;
    s.segmentSize = SizeFromCode(static_cast<uint16_t>(p[1] | p[2] << 8));
    s.gapSize = SizeFromCode(static_cast<uint16_t>(p[3] | p[4] << 8));
    return s;
}

}  // namespace salvora
