#pragma once
// The multi-picture index a phone or stereo camera writes into its main
// image's APP2 segment ("MPF\0", then a TIFF-style header and the index):
// where each image of the file lies, relative to that header's first byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace salvora {

/// One image of a multi-picture file as its index lists it.
struct MultiPictureEntry {
    uint32_t attribute = 0;  ///< flags and the image's type (low 24 bits)
    uint32_t size = 0;       ///< bytes of the image
    uint32_t offset = 0;     ///< from the index header's first byte; 0 for the first image
};

/// What an APP2 segment's index says, or why it is not taken.
struct MultiPictureIndex {
    bool found = false;  ///< the segment is a multi-picture one ("MPF\0")
    bool valid = false;  ///< and its index is whole and within its bounds
    std::string problem; ///< why a found index is not taken
    std::vector<MultiPictureEntry> entries;
};

/// The most images a file's index may list to be taken.
inline constexpr uint32_t kMaxMultiPictureImages = 32;

/// The header's first byte, counted from the segment's first data byte.
inline constexpr size_t kMultiPictureHeaderStart = 4;

/// Reads an APP2 segment's data (after its length). The first entry must be
/// at offset 0, the others beyond it; every size above 0 and no later entry
/// ending past maxExtent bytes from the header.
MultiPictureIndex ReadMultiPictureIndex(const uint8_t* data, size_t n, uint64_t maxExtent);

/// What an image's type says it is ("large thumbnail", "disparity image").
const char* MultiPictureKind(uint32_t attribute);

}  // namespace salvora
