/*
 * Reads the index of images from a JPEG segment: a signature, a header giving the byte order, a
 * directory of 12-byte fields, and a table of 16-byte entries that one field points to. Offsets
 * within the index count from the header, not from the segment's first byte. A segment without the
 * signature comes back untouched, while one that has it comes back either valid with its entries
 * or refused with a reason. Ranges are checked before the loops, whose reads therefore ignore the
 * results of the bounded readers.
 */
#include "MultiPicture.h"

#include <cstring>

namespace salvora {

namespace {

// The index's tags and the size of one image's entry.
constexpr uint16_t kTagVersion = 0xB000;
constexpr uint16_t kTagCount = 0xB001;
constexpr uint16_t kTagEntries = 0xB002;
constexpr uint32_t kEntryBytes = 16;
constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kTypeUndefined = 7;
// An index of more fields than this is not one a camera wrote.
constexpr uint16_t kMaxFields = 64;

// Reads numbers of the header's byte order from [data, data + n).
class Bytes {
public:
    Bytes(const uint8_t* data_, size_t n_, bool big_) : data(data_), n(n_), big(big_) {}

    bool U16(size_t at, uint16_t& v) const
    {
        // Comparing what is left, rather than at + 2, cannot overflow, and testing at > n first
        // keeps n - at from wrapping.
        if (at > n || n - at < 2)
            return false;
        v = big ? static_cast<uint16_t>(data[at] << 8 | data[at + 1])
                : static_cast<uint16_t>(data[at + 1] << 8 | data[at]);
        return true;
    }
    bool U32(size_t at, uint32_t& v) const
    {
        if (at > n || n - at < 4)
            return false;
        // Widened to unsigned before shifting: a byte of 0x80 or more moved up by 24 would not fit
        // a signed int.
        const uint32_t b0 = data[at], b1 = data[at + 1], b2 = data[at + 2], b3 = data[at + 3];
        v = big ? (b0 << 24 | b1 << 16 | b2 << 8 | b3) : (b3 << 24 | b2 << 16 | b1 << 8 | b0);
        return true;
    }
    size_t Size() const { return n; }

private:
    const uint8_t* data;
    size_t n;
    bool big;
};

// Works on its own copy, keeping found as set but dropping entries already gathered, so a refusal
// at the third image does not leave the first two behind.
MultiPictureIndex Refused(MultiPictureIndex index, const char* why)
{
    index.valid = false;
    index.problem = why;
    index.entries.clear();
    return index;
}

}  // namespace

MultiPictureIndex ReadMultiPictureIndex(const uint8_t* data, size_t n, uint64_t maxExtent)
{
    MultiPictureIndex index;
    if (n < kMultiPictureHeaderStart || std::memcmp(data, "MPF\0", 4) != 0)
        return index;
    index.found = true;
    const uint8_t* header = data + kMultiPictureHeaderStart;
    const size_t length = n - kMultiPictureHeaderStart;
    if (length < 8)
        return Refused(index, "its header is cut short");
    bool big;
    if (std::memcmp(header, "II*\0", 4) == 0)
        big = false;
    else if (std::memcmp(header, "MM\0*", 4) == 0)
        big = true;
    else
        return Refused(index, "its header has no byte order");
    const Bytes bytes(header, length, big);
    uint32_t ifd = 0;
    // Cannot fail, as at least 8 bytes are there; the directory may not begin inside those 8.
    bytes.U32(4, ifd);
    uint16_t fields = 0;
    if (ifd < 8 || !bytes.U16(ifd, fields))
        return Refused(index, "its index lies outside its segment");
    // The field count was just read, so length - ifd - 2 cannot wrap. With length 100 and the
    // directory at 8, 90 / 12 lets at most 7 fields through.
    if (fields == 0 || fields > kMaxFields || (length - ifd - 2) / 12 < fields)
        return Refused(index, "its index has a field count that does not fit its segment");

    bool versionSeen = false, countSeen = false, entriesSeen = false;
    uint32_t count = 0, entriesLength = 0, entriesAt = 0;
    for (uint16_t i = 0; i < fields; ++i) {
        const size_t at = ifd + 2 + size_t(i) * 12;
        uint16_t tag = 0, type = 0;
        uint32_t values = 0, value = 0;
        bytes.U16(at, tag);
        bytes.U16(at + 2, type);
        bytes.U32(at + 4, values);
        bytes.U32(at + 8, value);
        if (tag == kTagVersion) {
            // Only the field's form is checked, four bytes of undefined type; the version itself
            // is not compared.
            versionSeen = type == kTypeUndefined && values == 4;
        } else if (tag == kTagCount) {
            if (type != kTypeLong || values != 1)
                return Refused(index, "its number of images is not one number");
            count = value;
            countSeen = true;
        } else if (tag == kTagEntries) {
            if (type != kTypeUndefined)
                return Refused(index, "its image entries are of the wrong type");
            // Kept for after the loop, since the number of images to compare with may come in a
            // later field. Even one entry exceeds the four bytes a field holds, so the value is an
            // offset.
            entriesLength = values;
            entriesAt = value;
            entriesSeen = true;
        }
    }
    if (!versionSeen)
        return Refused(index, "it has no version");
    if (!countSeen || !entriesSeen)
        return Refused(index, "it lists no images");
    if (count < 1 || count > kMaxMultiPictureImages)
        return Refused(index, "its number of images is out of bounds");
    // Three images need exactly 48 bytes, which keeps the entry loop inside the range checked
    // next.
    if (entriesLength != count * kEntryBytes)
        return Refused(index, "its image entries do not match its number of images");
    if (entriesAt < 8 || entriesAt > length || length - entriesAt < entriesLength)
        return Refused(index, "its image entries lie outside its segment");

    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = entriesAt + size_t(i) * kEntryBytes;
        MultiPictureEntry entry;
        bytes.U32(at, entry.attribute);
        bytes.U32(at + 4, entry.size);
        bytes.U32(at + 8, entry.offset);
        if (entry.size == 0)
            return Refused(index, "an image of it has no size");
        if (i == 0 && entry.offset != 0)
            return Refused(index, "its first image does not start the file");
        if (i > 0 && entry.offset == 0)
            return Refused(index, "a later image of it starts the file");
        // Added in 64 bits, as two 32-bit numbers could wrap and slip under the bound.
        if (i > 0 && uint64_t(entry.offset) + entry.size > maxExtent)
            return Refused(index, "an image of it ends past the bound of a whole file");
        index.entries.push_back(entry);
    }
    index.valid = true;
    return index;
}

const char* MultiPictureKind(uint32_t attribute)
{
    // The top byte is masked off before the type is compared: 0x20030000 becomes 0x030000, the
    // main image.
    switch (attribute & 0xFFFFFF) {
    case 0x030000: return "main image";
    case 0x010001:
    case 0x010002: return "large thumbnail";
    case 0x020001: return "panorama frame";
    case 0x020002: return "disparity image";
    case 0x020003: return "multi-angle frame";
    default: return "image";
    }
}

}  // namespace salvora
