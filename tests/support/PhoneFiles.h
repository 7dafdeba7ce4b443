#pragma once
// Files in the style of a phone's: a main image with a multi-picture index
// in an APP2 segment and the images it lists after it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"

namespace salvora {

/// One image a multi-picture index lists after the main one.
struct ListedImage {
    Bytes bytes;
    uint32_t attribute = 0;  ///< type and flags, as the index says
};

/// How the index of a made file differs from the truth.
struct IndexLie {
    int64_t offsetShift = 0;  ///< added to every later image's offset
    int64_t sizeShift = 0;    ///< added to every later image's size
    uint32_t count = 0;       ///< the number of images claimed; 0: the truth
    bool littleEndian = false;
};

/// The main image with an MPF APP2 segment put after its first segment and
/// the listed images appended in order.
Bytes MultiPictureFile(const Bytes& main, const std::vector<ListedImage>& listed, const IndexLie& lie = {});

/// The main image with its multi-picture index put in, without the listed
/// images: how long the main image of a made file is.
size_t MultiPictureMainLength(const Bytes& main, size_t listedCount);

/// An APP2 segment's data holding an index of the given entries
/// (attribute, size, offset), as ReadMultiPictureIndex reads it.
Bytes MultiPictureSegmentData(const std::vector<std::array<uint32_t, 3>>& entries, bool littleEndian = false,
                              uint32_t claimedCount = 0);

/// A small MP4 file made box by box: a file type box, a free box, the media
/// data (mediaBytes of filler) and a movie box.
Bytes Mp4Video(size_t mediaBytes);

/// How an XMP packet declares a motion photo's video.
enum class XmpForm {
    Attributes,  ///< container items with their properties as attributes
    Elements,    ///< container items with their properties as elements
    MicroVideo   ///< the older micro-video offset only
};

/// An XMP packet declaring a video of videoLength bytes after the image,
/// and a gain map of gainMapLength bytes before it where that is not 0.
std::string MotionPhotoXmp(XmpForm form, uint64_t videoLength, uint64_t gainMapLength = 0);

/// The image with an APP1 XMP segment of this packet put after its first segment.
Bytes WithXmp(const Bytes& image, const std::string& packet);

}  // namespace salvora

namespace salvora {

/// One block of a maker's trailer: its type, name and data.
struct TrailerBlock {
    uint16_t type = 0;
    std::string name;
    Bytes data;
};

/// A maker's trailer made byte by byte: the blocks, each with its header
/// (two zero bytes, type, name length, name), then the directory ("SEFH",
/// version, count, each entry's type, distance back and size), the
/// directory's length and "SEFT"; little-endian.
Bytes MakerTrailer(const std::vector<TrailerBlock>& blocks);

}  // namespace salvora
