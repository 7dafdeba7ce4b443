#pragma once
// What a phone's XMP packet (an APP1 segment that begins with the XMP
// namespace) says about the media appended after its main image: the
// container directory's items (type, role, length, padding), or the older
// micro-video offset. A tolerant reading of the text, not an XML parser: it
// looks for the directory and its items' properties, written as attributes
// or as elements, under the usual prefixes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace salvora {

/// One item of the container directory, in file order.
struct XmpItem {
    std::string mime;      ///< "image/jpeg", "video/mp4"
    std::string semantic;  ///< "Primary", "GainMap", "MotionPhoto"
    uint64_t length = 0;   ///< bytes of the item; 0 for the primary image
    uint64_t padding = 0;  ///< bytes after the item before the next one
};

struct XmpContainer {
    bool found = false;          ///< the packet declares appended media
    bool valid = false;          ///< and what it declares can be read
    std::string problem;         ///< why declared media cannot be followed
    std::vector<XmpItem> items;  ///< the directory, the primary image first
    uint64_t microVideoLength = 0;  ///< the older form: a video of this length ends the file
};

/// The most items a directory may hold to be followed.
inline constexpr size_t kMaxXmpItems = 16;

/// The APP1 segment's data (after its length); found is false for any other
/// APP1 segment (EXIF, extended XMP).
XmpContainer ReadXmpContainer(const uint8_t* data, size_t n);

}  // namespace salvora
