/*
 * Builds phone-style image files in memory, byte by byte, so that the place of each part is known
 * and an index can be made to disagree with the contents. JPEG segments go in after the image's
 * first segment: one kind holds a multi-picture index in the byte order asked for, the other an
 * XMP packet. The index states the final length of the main image, itself included, so that length
 * is computed from the segment's fixed layout before the index is written. MP4 videos and maker's
 * trailers are returned as bytes of their own.
 */
#include "PhoneFiles.h"

#include <stdexcept>

namespace salvora {

namespace {

void Put16(Bytes& b, uint16_t v, bool little)
{
    if (little) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    } else {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    }
}

// Orders the halves as Put16 orders the bytes: 0x20030000 becomes 00 00 03 20 when little, else 20
// 03 00 00.
void Put32(Bytes& b, uint32_t v, bool little)
{
    Put16(b, static_cast<uint16_t>(little ? v : v >> 16), little);
    Put16(b, static_cast<uint16_t>(little ? v >> 16 : v), little);
}

// Where the segment goes: after the start of image and its first segment.
size_t InsertAt(const Bytes& main)
{
    if (main.size() < 6 || main[0] != 0xFF || main[1] != 0xD8 || main[2] != 0xFF)
        throw std::runtime_error("not a JPEG");
    // A segment length counts its own two bytes but not the marker, so the two bytes of each
    // marker before it are added: a length of 16 gives 20.
    return 4 + (size_t(main[4]) << 8 | main[5]);
}

// With three fields the entries start at 8 + 2 + 36 + 4 = 50, counted from the byte order mark and
// not from "MPF".
constexpr size_t kFields = 3;
// "MPF\0", header (8), field count (2), fields (12 each), next index (4).
constexpr size_t kEntriesAt = 8 + 2 + kFields * 12 + 4;

}  // namespace

// A claimed count other than 0 changes only the number and byte length the fields state. The
// entries written stay the given ones, so the index can promise more or fewer than it holds.
Bytes MultiPictureSegmentData(const std::vector<std::array<uint32_t, 3>>& entries, bool little, uint32_t claimed)
{
    Bytes d{'M', 'P', 'F', 0};
    if (little)
        d.insert(d.end(), {'I', 'I', 0x2A, 0});
    else
        d.insert(d.end(), {'M', 'M', 0, 0x2A});
    Put32(d, 8, little);
    Put16(d, kFields, little);
    const uint32_t count = claimed != 0 ? claimed : static_cast<uint32_t>(entries.size());
    Put16(d, 0xB000, little);
    Put16(d, 7, little);
    Put32(d, 4, little);
    // Four bytes fit into the field's value slot, so they stand there directly; the entries are
    // longer, and their field holds an offset instead.
    d.insert(d.end(), {'0', '1', '0', '0'});
    Put16(d, 0xB001, little);
    Put16(d, 4, little);
    Put32(d, 1, little);
    Put32(d, count, little);
    Put16(d, 0xB002, little);
    Put16(d, 7, little);
    Put32(d, count * 16, little);
    Put32(d, kEntriesAt, little);
    Put32(d, 0, little);
    for (const auto& [attribute, size, offset] : entries) {
        Put32(d, attribute, little);
        Put32(d, size, little);
        Put32(d, offset, little);
        Put32(d, 0, little);
    }
    return d;
}

// Counts one entry more than is listed, for the main image itself. With one listed image the
// segment adds 4 + 4 + 50 + 32 = 90 bytes.
size_t MultiPictureMainLength(const Bytes& main, size_t listedCount)
{
    return main.size() + 4 + 4 + kEntriesAt + 16 * (listedCount + 1);
}

Bytes MultiPictureFile(const Bytes& main, const std::vector<ListedImage>& listed, const IndexLie& lie)
{
    const size_t at = InsertAt(main);
    const size_t mainLength = MultiPictureMainLength(main, listed.size());
    const size_t headerStart = at + 4 + 4;  // marker, length, "MPF\0"
    std::vector<std::array<uint32_t, 3>> entries{{0x20030000u, static_cast<uint32_t>(mainLength), 0}};
    // Offsets in the index count from the header, not from the start of the file. For a main image
    // of 1000 bytes whose first segment ends at 20, and one listed image, the header is at 28 and
    // the listed image at 1090, so its true offset is 1062.
    size_t position = mainLength;
    for (const ListedImage& image : listed) {
        entries.push_back({image.attribute, static_cast<uint32_t>(int64_t(image.bytes.size()) + lie.sizeShift),
                           static_cast<uint32_t>(int64_t(position - headerStart) + lie.offsetShift)});
        // Moves on by the true size, so the shifts misstate each entry by the same amount and do
        // not add up from image to image.
        position += image.bytes.size();
    }
    const Bytes data = MultiPictureSegmentData(entries, lie.littleEndian, lie.count);
    Bytes file(main.begin(), main.begin() + static_cast<long>(at));
    file.push_back(0xFF);
    file.push_back(0xE2);
    // JPEG lengths are big-endian whatever order the index uses. They count their own two bytes,
    // so the data can hold at most 65533.
    Put16(file, static_cast<uint16_t>(data.size() + 2), false);
    file.insert(file.end(), data.begin(), data.end());
    file.insert(file.end(), main.begin() + static_cast<long>(at), main.end());
    for (const ListedImage& image : listed)
        file.insert(file.end(), image.bytes.begin(), image.bytes.end());
    return file;
}

namespace {

void Box(Bytes& out, const char* type, const Bytes& body)
{
    // The size covers the box's own header of 4 size bytes and 4 type bytes: an empty body gives
    // 8.
    Put32(out, static_cast<uint32_t>(8 + body.size()), false);
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

// The boxes around the media take 24 + 16 + 8 + 116 bytes, so 1000 media bytes give a video of
// 1164.
Bytes Mp4Video(size_t mediaBytes)
{
    Bytes video;
    Box(video, "ftyp", Bytes{'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm', 'm', 'p', '4', '2'});
    Box(video, "free", Bytes(8, 0));
    Bytes media(mediaBytes);
    for (size_t i = 0; i < mediaBytes; ++i)
        media[i] = static_cast<uint8_t>(i * 37 + 11);
    Box(video, "mdat", media);
    Bytes movie;
    Box(movie, "mvhd", Bytes(100, 0));
    Box(video, "moov", movie);
    return video;
}

std::string MotionPhotoXmp(XmpForm form, uint64_t videoLength, uint64_t gainMapLength)
{
    const std::string video = std::to_string(videoLength);
    std::string text =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "  <rdf:Description rdf:about=\"\" xmlns:GCamera=\"http://ns.google.com/photos/1.0/camera/\"\n"
        "    xmlns:Container=\"http://ns.google.com/photos/1.0/container/\"\n"
        "    xmlns:Item=\"http://ns.google.com/photos/1.0/container/item/\"\n";
    // The micro-video form closes its description at once and has no container items, so
    // gainMapLength plays no part in it.
    if (form == XmpForm::MicroVideo)
        return text + "    GCamera:MicroVideo=\"1\" GCamera:MicroVideoVersion=\"1\" GCamera:MicroVideoOffset=\"" + video +
               "\"/>\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
    text += "    GCamera:MotionPhoto=\"1\" GCamera:MotionPhotoVersion=\"1\">\n   <Container:Directory>\n    <rdf:Seq>\n";
    auto item = [&](const char* mime, const char* semantic, const std::string& length) {
        if (form == XmpForm::Attributes)
            text += std::string("     <rdf:li rdf:parseType=\"Resource\">\n      <Container:Item Item:Mime=\"") + mime +
                    "\" Item:Semantic=\"" + semantic + "\" Item:Length=\"" + length +
                    "\" Item:Padding=\"0\"/>\n     </rdf:li>\n";
        else
            text += std::string("     <rdf:li rdf:parseType=\"Resource\">\n      <Item:Mime>") + mime +
                    "</Item:Mime>\n      <Item:Semantic>" + semantic + "</Item:Semantic>\n      <Item:Length>" +
                    length + "</Item:Length>\n     </rdf:li>\n";
    };
    // The items stand in the order of the parts in the file: image, gain map, video.
    item("image/jpeg", "Primary", "0");
    if (gainMapLength != 0)
        item("image/jpeg", "GainMap", std::to_string(gainMapLength));
    item("video/mp4", "MotionPhoto", video);
    return text + "    </rdf:Seq>\n   </Container:Directory>\n  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n"
                  "<?xpacket end=\"w\"?>";
}

// When a file needs both segments, this one goes in before MultiPictureFile runs; added
// afterwards, it would make the main image longer than its index says.
Bytes WithXmp(const Bytes& image, const std::string& packet)
{
    const size_t at = InsertAt(image);
    static const char kName[] = "http://ns.adobe.com/xap/1.0/";
    // The name takes 29 bytes, which leaves at most 65504 for the packet under a 16-bit segment
    // length.
    Bytes data(kName, kName + sizeof kName);  // with its zero byte
    data.insert(data.end(), packet.begin(), packet.end());
    Bytes file(image.begin(), image.begin() + static_cast<long>(at));
    file.push_back(0xFF);
    file.push_back(0xE1);
    Put16(file, static_cast<uint16_t>(data.size() + 2), false);
    file.insert(file.end(), data.begin(), data.end());
    file.insert(file.end(), image.begin() + static_cast<long>(at), image.end());
    return file;
}

}  // namespace salvora

namespace salvora {

// The trailer can be read from its end: the length before "SEFT" leads to the directory, and each
// entry's distance leads from there back to its block. A single block with a 3-byte name and 5
// data bytes takes 8 + 3 + 5 = 16, so its entry says 16 back and size 16, and the directory's
// length is 12 + 12 = 24.
Bytes MakerTrailer(const std::vector<TrailerBlock>& blocks)
{
    Bytes out;
    std::vector<std::array<uint32_t, 3>> entries;  // type, start, size
    for (const TrailerBlock& block : blocks) {
        const size_t start = out.size();
        Put16(out, 0, true);
        Put16(out, block.type, true);
        Put32(out, static_cast<uint32_t>(block.name.size()), true);
        out.insert(out.end(), block.name.begin(), block.name.end());
        out.insert(out.end(), block.data.begin(), block.data.end());
        entries.push_back({block.type, static_cast<uint32_t>(start), static_cast<uint32_t>(out.size() - start)});
    }
    const size_t directory = out.size();
    out.insert(out.end(), {'S', 'E', 'F', 'H'});
    Put32(out, 107, true);
    Put32(out, static_cast<uint32_t>(entries.size()), true);
    for (const auto& [type, start, size] : entries) {
        Put16(out, 0, true);
        Put16(out, static_cast<uint16_t>(type), true);
        Put32(out, static_cast<uint32_t>(directory - start), true);
        Put32(out, size, true);
    }
    // The length is taken before its own four bytes are appended, so it covers the directory
    // alone.
    Put32(out, static_cast<uint32_t>(out.size() - directory), true);
    out.insert(out.end(), {'S', 'E', 'F', 'T'});
    return out;
}

}  // namespace salvora
