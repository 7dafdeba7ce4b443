#include "ImageFactsReader.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace salvora {

namespace {

// How much of a segment's body is kept. A frame header of 255 components is
// the longest that can agree with its length; a scan header of more than four
// components never agrees, so twelve bytes decide it; an EXIF segment is
// kept whole (a segment's length field stops it at 65533 bytes).
constexpr size_t kFrameKeep = 6 + 3 * 255;
constexpr size_t kScanKeep = 1 + 2 * 4 + 3;
constexpr size_t kExifKeep = 65535 - 2;
constexpr size_t kStringCap = 256;

const uint8_t kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};

bool IsFrameMarker(uint8_t m)
{
    // C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning)
    // sit among the frame markers but are not frames.
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

bool IsProgressive(uint8_t m)
{
    return m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
}

// The TIFF structure inside an EXIF segment. Every offset and count in it is
// the source's word, so every read is checked against the block in 64-bit
// arithmetic (offset + count of a forged entry overflows 32 bits).
class Tiff {
public:
    Tiff(const uint8_t* p_, size_t n_) : p(p_), n(n_) {}

    bool Header(uint32_t& ifd0)
    {
        if (n < 8)
            return false;
        if (std::memcmp(p, "II*\0", 4) == 0)
            little = true;
        else if (std::memcmp(p, "MM\0*", 4) == 0)
            little = false;
        else
            return false;
        return U32(4, ifd0);
    }

    bool U16(uint64_t at, uint16_t& v) const
    {
        if (!Fits(at, 2))
            return false;
        v = little ? static_cast<uint16_t>(p[at] | p[at + 1] << 8) : static_cast<uint16_t>(p[at] << 8 | p[at + 1]);
        return true;
    }

    bool U32(uint64_t at, uint32_t& v) const
    {
        if (!Fits(at, 4))
            return false;
        const uint8_t* b = p + at;
        v = little ? (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0])
                   : (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
        return true;
    }

    bool Fits(uint64_t at, uint64_t count) const { return at <= n && count <= n - at; }
    const uint8_t* At(uint64_t at) const { return p + at; }

private:
    const uint8_t* p;
    size_t n;
    bool little = false;
};

struct Entry {
    uint16_t tag, type;
    uint32_t count;
    uint64_t valueAt;  // where its value, or the offset of its value, is
};

// Calls f for each whole entry of the directory at offset. A count larger
// than the block only yields the entries that are there, so a directory cut
// off with its segment still gives its first fields; at most 65535 entries.
template <typename F>
void ForEachEntry(const Tiff& tiff, uint32_t offset, F f)
{
    uint16_t count;
    if (!tiff.U16(offset, count))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = uint64_t(offset) + 2 + 12 * uint64_t(i);
        Entry e;
        if (!tiff.U16(at, e.tag) || !tiff.U16(at + 2, e.type) || !tiff.U32(at + 4, e.count) || !tiff.Fits(at + 8, 4))
            return;
        e.valueAt = at + 8;
        f(e);
    }
}

// Up to the first NUL (the TIFF string end), other bytes than printable ASCII
// replaced, so that a report written as XML or text stays valid; no trailing
// spaces; at most kStringCap characters.
wxString CleanText(const uint8_t* s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n && s[i] != 0 && out.size() < kStringCap; ++i)
        out += (s[i] >= 0x20 && s[i] <= 0x7E) ? static_cast<char>(s[i]) : '?';
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return wxString::FromAscii(out.data(), out.size());
}

// An ASCII entry's text; empty for another type or a value outside the block.
wxString Text(const Tiff& tiff, const Entry& e)
{
    if (e.type != 2 || e.count == 0)
        return wxString();
    uint64_t at = e.valueAt;  // four bytes or less are in the entry itself
    if (e.count > 4) {
        uint32_t offset;
        if (!tiff.U32(e.valueAt, offset))
            return wxString();
        at = offset;
    }
    if (!tiff.Fits(at, e.count))
        return wxString();
    return CleanText(tiff.At(at), e.count);
}

void ReadExif(const uint8_t* p, size_t n, ImageFacts& facts)
{
    Tiff tiff(p, n);
    uint32_t ifd0;
    if (!tiff.Header(ifd0))
        return;
    bool make = false, model = false, pointer = false;
    uint32_t exifIfd = 0;
    ForEachEntry(tiff, ifd0, [&](const Entry& e) {
        if (e.tag == 0x010F && !make) {
            make = true;
            facts.cameraMake = Text(tiff, e);
        } else if (e.tag == 0x0110 && !model) {
            model = true;
            facts.cameraModel = Text(tiff, e);
        } else if (e.tag == 0x8769 && !pointer && (e.type == 4 || e.type == 13) && e.count == 1) {
            pointer = tiff.U32(e.valueAt, exifIfd);
        }
    });
    // Only IFD0 and the one directory it points to are read, never a chain,
    // so a directory pointing at itself or back cannot make a loop; one that
    // points at IFD0 would only find IFD0's tags again.
    if (!pointer || exifIfd == ifd0)
        return;
    bool date = false, subSeconds = false, offset = false;
    ForEachEntry(tiff, exifIfd, [&](const Entry& e) {
        if (e.tag == 0x9003 && !date) {
            date = true;
            facts.exifDateTimeOriginal = Text(tiff, e);
        } else if (e.tag == 0x9291 && !subSeconds) {
            subSeconds = true;
            facts.exifSubSecTimeOriginal = Text(tiff, e);
        } else if (e.tag == 0x9011 && !offset) {
            offset = true;
            facts.exifOffsetTimeOriginal = Text(tiff, e);
        }
    });
}

}  // namespace

bool operator==(const ImageFacts& a, const ImageFacts& b)
{
    return a.headerMarker == b.headerMarker && a.hasFrame == b.hasFrame && a.frameMarker == b.frameMarker &&
           a.width == b.width && a.height == b.height && a.components == b.components &&
           a.progressive == b.progressive && a.scanAgrees == b.scanAgrees &&
           a.exifDateTimeOriginal == b.exifDateTimeOriginal &&
           a.exifSubSecTimeOriginal == b.exifSubSecTimeOriginal &&
           a.exifOffsetTimeOriginal == b.exifOffsetTimeOriginal && a.cameraMake == b.cameraMake &&
           a.cameraModel == b.cameraModel;
}

bool StructureLooksLikeAPhoto(const ImageFacts& facts)
{
    return facts.hasFrame && facts.scanAgrees;
}

void ImageFactsReader::Feed(const uint8_t* data, size_t n)
{
    const uint8_t* const end = data + n;
    while (data < end && state != State::Done) {
        if (state == State::Body) {
            // Segments are skipped by their length, many at a time: an APPn
            // of 64 KiB costs one copy at most when kept, nothing otherwise.
            size_t take = std::min(left, static_cast<size_t>(end - data));
            // An APP1 is kept only once its first bytes say EXIF: an XMP
            // packet is never copied.
            if (keep == Keep::Exif && body.size() < sizeof kExifPrefix)
                take = std::min(take, sizeof kExifPrefix - body.size());
            size_t cap = 0;
            if (keep == Keep::Frame) cap = kFrameKeep;
            if (keep == Keep::Scan) cap = kScanKeep;
            if (keep == Keep::Exif) cap = kExifKeep;
            const size_t copy = std::min(take, cap - std::min(cap, body.size()));
            body.insert(body.end(), data, data + copy);
            if (keep == Keep::Exif && body.size() >= sizeof kExifPrefix &&
                std::memcmp(body.data(), kExifPrefix, sizeof kExifPrefix) != 0) {
                keep = Keep::Nothing;  // another APP1 (XMP...): the first EXIF one may still come
                body.clear();
            }
            data += take;
            position += take;
            left -= take;
            if (left == 0)
                EndSegment();
            continue;
        }
        const uint8_t b = *data++;
        switch (state) {
        case State::Start0:
            state = b == 0xFF ? State::Start1 : State::Done;
            break;
        case State::Start1:
            state = b == 0xD8 ? State::MarkerFF : State::Done;
            break;
        case State::MarkerFF:
            // Anything but FF where a marker belongs is entropy-coded data
            // (or junk): no scan header can come before it any more.
            state = b == 0xFF ? State::MarkerCode : State::Done;
            break;
        case State::MarkerCode:
            if (position == 3)
                known.headerMarker = b;
            Marker(b);
            break;
        case State::LengthHigh:
            length = b * 256u;
            state = State::LengthLow;
            break;
        case State::LengthLow:
            length += b;
            StartBody();
            break;
        case State::Body:
        case State::Done:
            break;
        }
        ++position;
    }
}

void ImageFactsReader::Marker(uint8_t code)
{
    if (code == 0xFF)
        return;  // a fill byte: the marker is still to come
    if (code == 0xD8 || code == 0x01)
        state = State::MarkerFF;  // a second start of image, TEM: no length
    else if (code == 0xD9 || (code >= 0xD0 && code <= 0xD7))
        state = State::Done;  // the end, or a restart marker: entropy-coded data follows
    else {
        marker = code;  // everything else has a length, as in the walk
        state = State::LengthHigh;
    }
}

void ImageFactsReader::StartBody()
{
    left = length > 2 ? length - 2 : 0;  // lengths 0 to 2 cover only themselves
    keep = Keep::Nothing;
    body.clear();
    if (marker == 0xDA) {
        keep = Keep::Scan;
    } else if (IsFrameMarker(marker) && !frameSeen) {
        frameSeen = true;
        keep = Keep::Frame;
    } else if (marker == 0xE1 && !exifSeen) {
        keep = Keep::Exif;
    }
    if (left == 0)
        EndSegment();
    else
        state = State::Body;
}

void ImageFactsReader::EndSegment()
{
    if (keep == Keep::Exif && body.size() >= sizeof kExifPrefix)
        exifSeen = true;
    if (keep != Keep::Nothing)
        Interpret(known, frame);
    keep = Keep::Nothing;
    std::vector<uint8_t>().swap(body);  // do not hold 64 KiB for the rest of the image
    // The first scan header is as far as the facts go: the scan's entropy-
    // coded data follows it.
    state = marker == 0xDA ? State::Done : State::MarkerFF;
}

void ImageFactsReader::Interpret(ImageFacts& into, Frame& f) const
{
    const uint8_t* b = body.data();
    const size_t n = body.size();
    const bool whole = left == 0;
    switch (keep) {
    case Keep::Nothing:
        break;
    case Keep::Frame: {
        if (n < 6)
            break;  // precision, height, width, component count
        into.hasFrame = true;
        into.frameMarker = marker;
        into.height = static_cast<uint16_t>(b[1] << 8 | b[2]);
        into.width = static_cast<uint16_t>(b[3] << 8 | b[4]);
        into.components = b[5];
        into.progressive = IsProgressive(marker);
        f.lengthAgrees = whole && b[5] >= 1 && length == 8 + 3u * b[5];
        if (f.lengthAgrees)
            for (unsigned i = 0; i < b[5]; ++i)
                f.ids.set(b[6 + 3 * i]);
        break;
    }
    case Keep::Scan: {
        if (!whole || n < 1 || !into.hasFrame || !f.lengthAgrees)
            break;
        const unsigned ns = b[0];
        if (ns < 1 || ns > 4 || length != 6 + 2 * ns || ns > static_cast<unsigned>(into.components))
            break;
        bool ours = true;
        for (unsigned i = 0; i < ns; ++i)
            ours = ours && f.ids.test(b[1 + 2 * i]);
        into.scanAgrees = ours;
        break;
    }
    case Keep::Exif:
        if (n >= sizeof kExifPrefix)
            ReadExif(b + sizeof kExifPrefix, n - sizeof kExifPrefix, into);
        break;
    }
}

const ImageFacts& ImageFactsReader::Facts()
{
    view = known;
    if (state == State::Body && keep != Keep::Nothing) {
        Frame scratch = frame;  // a cut-off segment must not change what later bytes are read against
        Interpret(view, scratch);
    }
    return view;
}

}  // namespace salvora
