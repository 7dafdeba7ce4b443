/*
 * Checks what ImageFactsReader reports about a JPEG's frame, first scan header and EXIF texts
 * while its bytes arrive. Segment, Frame, Scan, Exif and Tiff compose images byte by byte, and
 * their lengths, counts and offsets can be made to disagree with the content they describe.
 * Composed images go through FactsOf, which reads them whole and again one byte at a time and
 * expects equal results; fixture images add real data and cuts at each possible length. Each read
 * uses a fresh reader, so no state passes from one case to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "Bytes.h"
#include "ImageFactsReader.h"

namespace salvora {

// gtest prints facts this way when a comparison fails.
void PrintTo(const ImageFacts& f, std::ostream* os)
{
    *os << "{header " << std::hex << int(f.headerMarker) << ", frame " << f.hasFrame << " " << int(f.frameMarker)
        << std::dec << " " << f.width << "x" << f.height << "x" << f.components << (f.progressive ? " progressive" : "")
        << ", scan agrees " << f.scanAgrees << ", date '" << f.exifDateTimeOriginal.ToStdString() << "', make '"
        << f.cameraMake.ToStdString() << "', model '" << f.cameraModel.ToStdString() << "'}";
}

namespace {

using namespace std::string_literals;

// Done tells that reading has ended, not that the image is good: a scan header ahead of the frame
// gives done with hasFrame false.
struct Read {
    ImageFacts facts;
    bool done;
};

// Feeds the bytes in pieces of the given size (0: one piece), asking for the
// facts between pieces when peek is set: a look at a cut-off segment must
// not change what is read afterwards.
Read FeedInPieces(const Bytes& bytes, size_t piece, bool peek = false)
{
    ImageFactsReader reader;
    // Empty input in one piece makes step 0, which would never advance, but then the loop's
    // condition is false from the start. With 10 bytes and a step of 7 the pieces are 7 and 3
    // bytes.
    const size_t step = piece == 0 ? bytes.size() : piece;
    for (size_t at = 0; at < bytes.size(); at += step) {
        reader.Feed(bytes.data() + at, std::min(step, bytes.size() - at));
        if (peek)
            reader.Facts();
    }
    return {reader.Facts(), reader.Done()};
}

// The facts of the bytes fed in one piece, checked to be the same fed one
// byte at a time.
Read FactsOf(const Bytes& bytes, const std::string& what)
{
    const Read whole = FeedInPieces(bytes, 0);
    // One byte at a time puts a piece boundary inside each marker, length and field, so a reader
    // that relied on finding a whole header in one piece would differ here.
    const Read bytewise = FeedInPieces(bytes, 1);
    EXPECT_EQ(bytewise.facts, whole.facts) << what;
    EXPECT_EQ(bytewise.done, whole.done) << what;
    return whole;
}

// Asking for more than there is gives the whole input.
Bytes Prefix(const Bytes& b, size_t n)
{
    return Bytes(b.begin(), b.begin() + static_cast<long>(std::min(n, b.size())));
}

// A negative length means the right one: the body plus the two length bytes themselves, so 14 body
// bytes give 16, written 00 10. Any other length is written as given while the body stays whole,
// which is how cases make a header that lies about its size. The field has 16 bits, so a right
// length needs a body of at most 65533 bytes.
Bytes Segment(uint8_t marker, const Bytes& body, int length = -1)
{
    const unsigned n = length < 0 ? static_cast<unsigned>(body.size() + 2) : static_cast<unsigned>(length);
    return Concat({{0xFF, marker, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}, body});
}

// A frame header of the given size whose components have the given ids.
Bytes Frame(const std::vector<uint8_t>& ids, uint16_t width = 64, uint16_t height = 48, uint8_t marker = 0xC0,
            int length = -1)
{
    // Height comes before width, each with its high byte first: the default 64 by 48 is written 00
    // 30 00 40. These six bytes and three for each component make a right length of 8 + 3 * n, so
    // 17 for three components.
    Bytes body = {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
                  static_cast<uint8_t>(width), static_cast<uint8_t>(ids.size())};
    for (uint8_t id : ids)
        body.insert(body.end(), {id, 0x11, 0});
    return Segment(marker, body, length);
}

// The count, two bytes for each component and three closing bytes make a right length of 6 + 2 *
// n, the length field included: 12 for three components. An explicit length changes only the
// field, as in Segment.
Bytes Scan(const std::vector<uint8_t>& ids, int length = -1)
{
    Bytes body = {static_cast<uint8_t>(ids.size())};
    for (uint8_t id : ids)
        body.insert(body.end(), {id, 0x00});
    body.insert(body.end(), {0, 63, 0});
    return Segment(0xDA, body, length);
}

const Bytes kSoi = {0xFF, 0xD8};
const Bytes kData = {0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xD9};  // entropy-coded data and the end

// An EXIF APP1 segment around a TIFF block.
Bytes Exif(const Bytes& tiff)
{
    // The six mark bytes come before the TIFF block, and the offsets in the block count from its
    // own start, not from the segment's.
    return Segment(0xE1, Concat({{'E', 'x', 'i', 'f', 0, 0}, tiff}));
}

// A TIFF block in either byte order, written at chosen offsets so that
// entries can point anywhere, the block itself included.
class Tiff {
public:
    // Writes the eight-byte header: the byte order mark, 42 in that order and the offset of the
    // first directory. An ifd0 beyond the end is allowed, since only the offset is written and the
    // block doesn't grow to reach it.
    Tiff(bool little_, uint32_t ifd0 = 8) : little(little_)
    {
        const uint8_t* mark = reinterpret_cast<const uint8_t*>(little ? "II*\0" : "MM\0*");
        bytes.assign(mark, mark + 4);
        U32(4, ifd0);
    }

    // A non-empty inlineText replaces value. It goes in as raw bytes, the same in both byte
    // orders, while value is turned round with the order. More than four bytes would run into the
    // next entry.
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        uint32_t value;          // an offset, or the value itself
        std::string inlineText;  // four bytes or less, in the entry itself
    };

    // A directory whose count field says declared entries (default: as many
    // as given), then no next directory.
    Tiff& Ifd(uint32_t at, const std::vector<Entry>& entries, int declared = -1)
    {
        // Only the count field takes the declared number; the entries written are those given.
        // With 0xFFFF declared for two entries, whatever lies behind them in the block is counted
        // as entries too.
        U16(at, static_cast<uint16_t>(declared < 0 ? entries.size() : static_cast<size_t>(declared)));
        // Entries follow the two count bytes and take 12 bytes each, so two entries in a directory
        // at 8 lie at 10 and 22, and the next-directory offset at 34.
        uint32_t e = at + 2;
        for (const Entry& entry : entries) {
            U16(e, entry.tag);
            U16(e + 2, entry.type);
            U32(e + 4, entry.count);
            if (entry.inlineText.empty())
                U32(e + 8, entry.value);
            else
                Put(e + 8, entry.inlineText);
            e += 12;
        }
        U32(e, 0);
        return *this;
    }

    // Overwrites what is already there and fills any gap before it with zeros, so a caller must
    // keep texts clear of the directories unless an overlap is wanted.
    Tiff& Put(uint32_t at, const std::string& raw)
    {
        Grow(at + raw.size());
        std::copy(raw.begin(), raw.end(), bytes.begin() + at);
        return *this;
    }

    // Open to the tests so that they can cut the finished block at an exact byte.
    Bytes bytes;

private:
    // Only ever lengthens the block, so writing at a low offset after a high one loses nothing.
    void Grow(size_t n)
    {
        if (bytes.size() < n)
            bytes.resize(n);
    }
    void U16(uint32_t at, uint16_t v)
    {
        Grow(at + 2);
        bytes[at + (little ? 0 : 1)] = static_cast<uint8_t>(v);
        bytes[at + (little ? 1 : 0)] = static_cast<uint8_t>(v >> 8);
    }
    // The shift picks the value's byte i, lowest first, and the index places it from the front or
    // from the back of the four: 100 becomes 64 00 00 00 in little-endian order and 00 00 00 64 in
    // big-endian order.
    void U32(uint32_t at, uint32_t v)
    {
        Grow(at + 4);
        for (int i = 0; i < 4; ++i)
            bytes[at + (little ? i : 3 - i)] = static_cast<uint8_t>(v >> (8 * i));
    }

    bool little;
};

// The TIFF types of the entries below. Make, model and date are expected only from kAscii entries,
// and the Exif IFD pointer is followed as kLong but not as kAscii.
constexpr uint16_t kAscii = 2, kLong = 4, kUndefined = 7;

// The image around an EXIF block: it shows that the fields come with the
// frame, and that nothing in the block derails the marker walk.
Read ImageWithExif(const Bytes& app1, const std::string& what)
{
    // The argument may be several segments in a row, which is how the choice between two EXIF
    // blocks is tested.
    return FactsOf(Concat({kSoi, app1, Frame({1}), Scan({1}), kData}), what);
}

}  // namespace

TEST(ImageFacts, RealImagesFedWholeOrInPieces)
{
    // The empty strings stand for texts the image doesn't give; they must come out empty, not
    // merely differ from a wrong value.
    struct Case {
        const char* name;
        uint8_t header, frame;
        uint16_t width, height;
        int components;
        const char *date, *make, *model;
    };
    // exif_thumbnail.jpg carries a 16x12 thumbnail with its own frame and
    // scan inside its APP1 segment: the facts are the main image's.
    const Case cases[] = {
        {"baseline.jpg", 0xE0, 0xC0, 48, 32, 3, "", "", ""},
        {"progressive.jpg", 0xE0, 0xC2, 40, 30, 3, "", "", ""},
        {"restart.jpg", 0xE0, 0xC0, 48, 32, 3, "", "", ""},
        {"restart_stuffed.jpg", 0xE0, 0xC2, 160, 120, 3, "", "", ""},
        {"exif_thumbnail.jpg", 0xE1, 0xC0, 40, 30, 3, "", "Salvora", "Fixture"},
        {"exif_camera.jpg", 0xE1, 0xC0, 16, 12, 1, "2024:02:29 23:59:58", "Salvora Optics", "SV-1 Fixture"},
    };
    for (const Case& c : cases) {
        ImageFacts want;
        want.headerMarker = c.header;
        want.hasFrame = true;
        want.frameMarker = c.frame;
        want.width = c.width;
        want.height = c.height;
        want.components = c.components;
        // The marker alone decides this: of the two frame markers in the table, C2 is progressive
        // and C0 is not.
        want.progressive = c.frame == 0xC2;
        want.scanAgrees = true;
        want.exifDateTimeOriginal = c.date;
        want.cameraMake = c.make;
        want.cameraModel = c.model;

        const Bytes image = FixtureBytes(c.name);
        // Zero feeds the image whole, 1 splits each field, and 7 and 1000 put the piece boundaries
        // at unrelated places. Facts are asked for between the pieces in each of these runs.
        for (size_t piece : {size_t(0), size_t(1), size_t(7), size_t(1000)}) {
            const Read r = FeedInPieces(image, piece, true);
            EXPECT_EQ(r.facts, want) << c.name << " in pieces of " << piece;
            EXPECT_TRUE(r.done) << c.name;
            EXPECT_TRUE(StructureLooksLikeAPhoto(r.facts)) << c.name;
        }
        // What follows the first scan header is not looked at: another frame
        // and EXIF segment there change nothing.
        const Bytes after = Concat({image, kSoi, Exif(Tiff(true).bytes), Frame({1, 2}, 9, 9, 0xC2), Scan({1})});
        // The added frame says 9 by 9 and progressive, so any look past the first scan header
        // would show in the width, height or marker.
        EXPECT_EQ(FactsOf(after, c.name).facts, want) << c.name;
    }
}

TEST(ImageFacts, CutOffImagesGiveOnlyTrueFacts)
{
    // Wherever an image is cut, each fact is either unknown or the one the
    // whole image gives, and it is the same however the bytes were fed.
    for (const char* name : {"baseline.jpg", "progressive.jpg", "exif_thumbnail.jpg", "exif_camera.jpg"}) {
        const Bytes image = FixtureBytes(name);
        const ImageFacts full = FeedInPieces(image, 0).facts;
        bool doneSeen = false;
        // Runs from no bytes to the whole image, both included. Each cut is read twice from the
        // start by FactsOf, so the time grows with the square of the fixture's size; large images
        // don't belong in the list above.
        for (size_t cut = 0; cut <= image.size(); ++cut) {
            const std::string what = std::string(name) + " cut at " + std::to_string(cut);
            const Read r = FactsOf(Prefix(image, cut), what);
            const ImageFacts& f = r.facts;
            // Before the frame header is known its fields hold no facts, so they are compared only
            // behind this flag. Once it is set, all five must already be final.
            if (f.hasFrame) {
                EXPECT_EQ(f.frameMarker, full.frameMarker) << what;
                EXPECT_EQ(f.width, full.width) << what;
                EXPECT_EQ(f.height, full.height) << what;
                EXPECT_EQ(f.components, full.components) << what;
                EXPECT_EQ(f.progressive, full.progressive) << what;
            }
            // This equality holds only because these fixtures have a scan that matches the frame.
            // In a malformed image done can be true while scanAgrees is false, as the MarkerWalk
            // cases show.
            EXPECT_EQ(f.scanAgrees, r.done) << what;  // the scan header is the last thing read
            // A text may be missing after a cut, but never shortened or altered: a make cut in the
            // middle must be left empty rather than reported in part.
            for (auto field : {&ImageFacts::exifDateTimeOriginal, &ImageFacts::cameraMake, &ImageFacts::cameraModel})
                if (!(f.*field).empty()) {
                    EXPECT_EQ(f.*field, full.*field) << what;
                }
            // The header marker is the fourth byte, after FF D8 FF, so three bytes can't tell it
            // yet and four must.
            if (cut >= 4) {
                EXPECT_EQ(f.headerMarker, full.headerMarker) << what;
            }
            // Once a prefix is enough to finish, each longer one must be too.
            EXPECT_TRUE(!doneSeen || r.done) << what;
            doneSeen = r.done;
        }
        // The last cut was the whole image, so this demands that reading it to the end also
        // finishes.
        EXPECT_TRUE(doneSeen) << name;
    }
    // The fields before a cut inside the EXIF segment, and the frame's size
    // before the frame header's component list.
    const Bytes camera = FixtureBytes("exif_camera.jpg");
    // At 208 bytes the make and model are complete while the date isn't, so texts are given as
    // soon as each can be read in full, without waiting for the end of the segment.
    const ImageFacts inExif = FactsOf(Prefix(camera, 0xD0), "cut in the Exif IFD").facts;
    EXPECT_EQ(inExif.cameraMake, "Salvora Optics");
    EXPECT_EQ(inExif.cameraModel, "SV-1 Fixture");
    EXPECT_EQ(inExif.exifDateTimeOriginal, "");
    // A width of 300 needs both of its bytes, 01 2C, so a reader that kept only the low one would
    // give 44.
    const Bytes grey = Concat({kSoi, Frame({1}, 300, 200)});
    // Two bytes of FF D8, four of marker and length, and six up to and including the component
    // count make 12. That is enough for the size, though the component list hasn't arrived.
    const ImageFacts inFrame = FactsOf(Prefix(grey, 2 + 4 + 6), "cut after the frame's component count").facts;
    EXPECT_TRUE(inFrame.hasFrame);
    EXPECT_EQ(inFrame.width, 300);
    EXPECT_EQ(inFrame.height, 200);
    // One byte less leaves out the count, and without it there is no frame yet, even though width
    // and height are both there.
    EXPECT_FALSE(FactsOf(Prefix(grey, 2 + 4 + 5), "cut before it").facts.hasFrame);
}

TEST(ImageFacts, MarkerWalk)
{
    // The header is the byte after FF D8 FF whatever it is, so it can be a fill byte FF, or 0 when
    // those three bytes aren't there or nothing follows them.
    struct Case {
        const char* what;
        Bytes bytes;
        uint8_t header;
        bool frame;
        uint16_t width;
        bool agrees;
        bool done;
    };
    // Three more FF bytes ahead of a marker's own FF. They belong to no segment and must be passed
    // over without reading a length.
    const Bytes fill = {0xFF, 0xFF, 0xFF};
    const Bytes app0 = Segment(0xE0, FromHex("4A 46 49 46 00 01 02 00 00 01 00 01 00 00"));
    // Done is expected in two ways: at the first scan header, and where the walk can't go on, such
    // as data in a marker's place, a restart marker or an end of image. Only running out of bytes
    // leaves it false. A frame found before the stop is kept, so "data where a marker belongs"
    // still has width 64. The frame header with length 7 gives no frame, since its fixed fields
    // need 8.
    const Case cases[] = {
        {"plain", Concat({kSoi, app0, Frame({1, 2, 3}), Scan({1, 2, 3}), kData}), 0xE0, true, 64, true, true},
        {"fill bytes before every marker",
         Concat({kSoi, fill, app0, fill, Frame({1}), {0xFF}, Scan({1}), kData}), 0xFF, true, 64, true, true},
        {"TEM and a second start of image before the frame",
         Concat({kSoi, {0xFF, 0x01}, kSoi, Frame({1}), Scan({1})}), 0x01, true, 64, true, true},
        {"a frame header inside an APPn is skipped with it",
         Concat({kSoi, Segment(0xE2, Frame({1}, 7, 7)), Frame({1}), Scan({1})}), 0xE2, true, 64, true, true},
        {"the first frame header counts", Concat({kSoi, Frame({1}), Frame({1}, 9, 9, 0xC2), Scan({1})}), 0xC0,
         true, 64, true, true},
        {"C4, C8 and CC are not frames",
         Concat({kSoi, Segment(0xC4, {1, 2, 3, 4, 5, 6, 7}), Segment(0xC8, {1, 2, 3, 4, 5, 6, 7}),
                 Segment(0xCC, {1, 2, 3, 4, 5, 6, 7}), Scan({1})}),
         0xC4, false, 0, false, true},
        {"FF 00 where a marker belongs has a length, as in the walk",
         Concat({kSoi, Segment(0x00, {0xAA}), Frame({1}), Scan({1})}), 0x00, true, 64, true, true},
        {"lengths 0 to 2 cover only themselves",
         Concat({kSoi, FromHex("FF E1 00 00 FF E2 00 01 FF E3 00 02"), Frame({1}), Scan({1})}), 0xE1, true, 64,
         true, true},
        {"the scan before the frame", Concat({kSoi, Scan({1}), Frame({1})}), 0xDA, false, 0, false, true},
        {"data where a marker belongs", Concat({kSoi, Frame({1}), {0x00}, Scan({1})}), 0xC0, true, 64, false, true},
        {"a restart marker before the scan", Concat({kSoi, Frame({1}), {0xFF, 0xD3}, Scan({1})}), 0xC0, true, 64,
         false, true},
        {"end of image before the scan", Concat({kSoi, Frame({1}), {0xFF, 0xD9}, Scan({1})}), 0xC0, true, 64, false,
         true},
        {"a scan header too short to hold its count", Concat({kSoi, Frame({1}), Segment(0xDA, {}, 1), Scan({1})}),
         0xC0, true, 64, false, true},
        {"a frame header too short for its fields", Concat({kSoi, Frame({1}, 64, 48, 0xC0, 7), Scan({1})}), 0xC0,
         false, 0, false, true},
        {"no start of image", Concat({{0xFF, 0xD9}, Frame({1}), Scan({1})}), 0, false, 0, false, true},
        {"FF D8 then data", Concat({kSoi, {0x00, 0xFF, 0xC0}}), 0, false, 0, false, true},
        {"only FF D8 FF", Concat({kSoi, {0xFF}}), 0, false, 0, false, false},
        {"a frame and no scan yet", Concat({kSoi, Frame({1})}), 0xC0, true, 64, false, false},
        {"nothing", {}, 0, false, 0, false, false},
    };
    for (const Case& c : cases) {
        const Read r = FactsOf(c.bytes, c.what);
        EXPECT_EQ(r.facts.headerMarker, c.header) << c.what;
        EXPECT_EQ(r.facts.hasFrame, c.frame) << c.what;
        // A width of 0 goes with no frame, so a size must not leak out of a header that was
        // refused.
        EXPECT_EQ(r.facts.width, c.width) << c.what;
        EXPECT_EQ(r.facts.scanAgrees, c.agrees) << c.what;
        EXPECT_EQ(r.done, c.done) << c.what;
    }
}

TEST(ImageFacts, ScanAgreesWithFrame)
{
    // The segments are put between a start of image and entropy-coded data, so a case differs from
    // a valid image only in its frame and scan headers.
    struct Case {
        const char* what;
        Bytes frame, scan;
        bool agrees;
    };
    // The component count is a single byte, so 255 is the most a frame can declare. The ids run
    // from 0 to 254, and the frame's length is 8 + 3 * 255 = 773, which needs both length bytes.
    std::vector<uint8_t> many;
    for (int id = 0; id < 255; ++id)
        many.push_back(static_cast<uint8_t>(id));
    // Agreement needs one to four scan components, no more than the frame has, each with an id
    // from the frame in whatever order, and both lengths exactly right for their counts. For three
    // components the scan's length must be 12, so 14 and 10 fail; the frame's must be 17, so 20
    // and 14 fail.
    const Case cases[] = {
        {"grey", Frame({1}), Scan({1}), true},
        {"colour, interleaved", Frame({1, 2, 3}), Scan({1, 2, 3}), true},
        {"colour, one component of a progressive frame", Frame({1, 2, 3}, 64, 48, 0xC2), Scan({2}), true},
        {"four components in a scan", Frame({1, 2, 3, 4}), Scan({4, 3, 2, 1}), true},
        {"255 components in the frame", Frame(many), Scan({0, 100, 200, 254}), true},
        {"ids 0 and 255", Frame({0, 255}), Scan({255, 0}), true},
        {"no component in the scan", Frame({1}), Scan({}), false},
        {"five components in a scan", Frame({1, 2, 3, 4, 5}), Scan({1, 2, 3, 4, 5}), false},
        {"more scan components than the frame's", Frame({1}), Scan({1, 1}), false},
        {"a scan component the frame lacks", Frame({1, 2, 3}), Scan({1, 2, 4}), false},
        {"scan length longer than its count", Frame({1, 2, 3}), Scan({1, 2, 3}, 6 + 2 * 3 + 2), false},
        {"scan length shorter than its count", Frame({1, 2, 3}), Scan({1, 2, 3}, 6 + 2 * 2), false},
        {"frame length longer than its count", Frame({1, 2, 3}, 64, 48, 0xC0, 8 + 3 * 3 + 3), Scan({1}), false},
        {"frame length shorter than its count", Frame({1, 2, 3}, 64, 48, 0xC0, 8 + 3 * 2), Scan({1}), false},
        {"no component in the frame", Frame({}), Scan({1}), false},
        {"no frame", {}, Scan({1}), false},
    };
    for (const Case& c : cases) {
        const Read r = FactsOf(Concat({kSoi, c.frame, c.scan, kData}), c.what);
        EXPECT_EQ(r.facts.scanAgrees, c.agrees) << c.what;
        // No APPn segment is present here, so a good frame and scan are enough for the structure
        // to pass, and a disagreeing scan is enough to fail it.
        EXPECT_EQ(StructureLooksLikeAPhoto(r.facts), c.agrees) << c.what;
        // A refused scan header still ends the reading; the reader doesn't go on to look for a
        // better one.
        EXPECT_TRUE(r.done) << c.what;
    }
}

TEST(ImageFacts, ExifFieldsInBothByteOrders)
{
    using E = Tiff::Entry;
    // The usual layout: IFD0 at 8, the Exif IFD at 100, texts from 200 on.
    const auto usual = [](bool little, std::vector<E> ifd0, std::vector<E> exif) {
        // Each directory must end before the next region starts: IFD0 has room for seven entries
        // before 100, and the Exif IFD for seven before 200. The date's 20 bytes at 240 end the
        // block at 260, which cases with a bad offset or count rely on.
        Tiff t(little);
        t.Ifd(8, ifd0).Ifd(100, exif);
        t.Put(200, "Acme\0"s).Put(220, "Cam 5\0"s).Put(240, "2023:11:05 08:15:42\0"s);
        return t;
    };
    // Counts include the closing NUL, so "Acme" has 5 and "Cam 5" has 6. Both are over four bytes
    // and must be stored at an offset.
    const E make{0x010F, kAscii, 5, 200, ""}, model{0x0110, kAscii, 6, 220, ""}, pointer{0x8769, kLong, 1, 100, ""};
    const E taken{0x9003, kAscii, 20, 240, ""};

    // The block is a function of the byte order because a finished one can't be turned round; each
    // case is built afresh for II and for MM.
    struct Block {
        const char* what;
        std::function<Tiff(bool)> block;
        std::string date, make, model;
    };
    const std::string longText(1000, 'A');
    // A bad entry costs only its own text: the model after it must still be read. The overflow
    // case has offset 0xFFFFFFF0 and count 0x20, whose 32-bit sum wraps to 0x10, inside the block,
    // so a check on that sum would wrongly pass. The pointer cases allow one step from IFD0 to
    // another directory: a pointer back to IFD0 yields no date, and one found inside the Exif IFD
    // isn't followed.
    const Block blocks[] = {
        {"all three", [&](bool le) { return usual(le, {make, model, pointer}, {taken}); },
         "2023:11:05 08:15:42", "Acme", "Cam 5"},
        {"trailing NULs and spaces go, other bytes than printable ASCII are replaced",
         [&](bool le) {
             // Replacement goes byte by byte, so the two bytes C3 A9 become two question marks.
             // The spaces inside the model stay; only those at its end go.
             Tiff t = usual(le, {{0x010F, kAscii, 12, 300, ""}, {0x0110, kAscii, 9, 320, ""}}, {});
             return t.Put(300, "Acme  \0\0\0\0\0\0"s).Put(320, "C\x01x\xC3\xA9 5 \0"s);
         },
         "", "Acme", "C?x?? 5"},
        {"text after the first NUL is not part of it",
         [&](bool le) { return usual(le, {{0x010F, kAscii, 10, 300, ""}}, {}).Put(300, "Ac\0me\x07\0\0\0\0"s); },
         "", "Ac", ""},
        {"at most 256 characters",
         [&](bool le) { return usual(le, {{0x010F, kAscii, 1001, 300, ""}}, {}).Put(300, longText + '\0'); },
         "", std::string(256, 'A'), ""},
        {"four bytes or less are inside the entry",
         [&](bool le) { return usual(le, {make, {0x0110, kAscii, 3, 0, "X1\0"s}}, {}); }, "", "Acme",
         "X1"},
        {"IFD0 past the end",
         [&](bool le) { return Tiff(le, 60000).Ifd(8, {make}).Put(200, "Acme\0"s); }, "", "", ""},
        {"a text past the end", [&](bool le) { return usual(le, {{0x010F, kAscii, 5, 5000, ""}, model}, {}); }, "", "",
         "Cam 5"},
        {"count 0xFFFFFFFF", [&](bool le) { return usual(le, {{0x010F, kAscii, 0xFFFFFFFF, 200, ""}, model}, {}); },
         "", "", "Cam 5"},
        {"offset and count overflowing 32 bits",
         [&](bool le) { return usual(le, {{0x010F, kAscii, 0x20, 0xFFFFFFF0, ""}, model}, {}); }, "", "", "Cam 5"},
        {"a text ending one byte past the block",
         [&](bool le) {
             // Offset 240 and count 21 reach 261, one more than the 260 bytes kept, so the whole
             // date is dropped, though its 19 characters are all present.
             Tiff t = usual(le, {make, model, pointer}, {{0x9003, kAscii, 21, 240, ""}});
             t.bytes.resize(260);
             return t;
         },
         "", "Acme", "Cam 5"},
        {"the Exif IFD pointing at IFD0", [&](bool le) {
             // The date entry does stand in the directory pointed at, so an empty date shows that
             // the pointer back to IFD0 wasn't followed.
             return usual(le, {make, model, {0x8769, kLong, 1, 8, ""}, taken}, {});
         },
         "", "Acme", "Cam 5"},
        {"the Exif IFD pointing at itself",
         [&](bool le) { return usual(le, {make, pointer}, {{0x8769, kLong, 1, 100, ""}, taken}); },
         "2023:11:05 08:15:42", "Acme", ""},
        {"the Exif IFD past the end", [&](bool le) { return usual(le, {make, {0x8769, kLong, 1, 0xFFFFFFF0, ""}}, {}); },
         "", "Acme", ""},
        {"the Exif IFD pointer of another type",
         [&](bool le) { return usual(le, {make, {0x8769, kAscii, 4, 100, ""}}, {taken}); }, "", "Acme", ""},
        {"the date in IFD0 is not the Exif IFD's", [&](bool le) { return usual(le, {make, taken}, {}); }, "",
         "Acme", ""},
        {"a directory counting more entries than the block holds",
         [&](bool le) {
             // The two real entries must be read before the block runs out. Behind them come zeros
             // and the texts, which the count also claims as entries.
             Tiff t(le);
             t.Ifd(8, {make, model}, 0xFFFF).Put(200, "Acme\0"s).Put(220, "Cam 5\0"s);
             return t;
         },
         "", "Acme", "Cam 5"},
        {"an entry cut off by the block's end",
         [&](bool le) {
             // The header, count and first entry take 22 bytes, and 11 of the second entry's 12
             // remain, 33 in all. The first keeps its inline text; the second is not read in part.
             Tiff t(le);
             t.Ifd(8, {{0x010F, kAscii, 3, 0, "AB"}, model});
             t.bytes.resize(8 + 2 + 12 + 11);
             return t;
         },
         "", "AB", ""},
        {"make of type UNDEFINED", [&](bool le) { return usual(le, {{0x010F, kUndefined, 5, 200, ""}, model}, {}); },
         "", "", "Cam 5"},
        {"a zero count", [&](bool le) { return usual(le, {{0x010F, kAscii, 0, 200, ""}, model}, {}); }, "", "",
         "Cam 5"},
        {"the first of two make tags", [&](bool le) { return usual(le, {make, {0x010F, kAscii, 6, 220, ""}}, {}); },
         "", "Acme", ""},
    };
    for (const Block& b : blocks)
        for (bool little : {true, false}) {
            const std::string what = std::string(b.what) + (little ? " (II)" : " (MM)");
            const Read r = ImageWithExif(Exif(b.block(little).bytes), what);
            EXPECT_EQ(r.facts.exifDateTimeOriginal, b.date) << what;
            EXPECT_EQ(r.facts.cameraMake, b.make) << what;
            EXPECT_EQ(r.facts.cameraModel, b.model) << what;
            // Damage in the EXIF block must not count against the image, whose frame and scan are
            // sound in each of these cases.
            EXPECT_TRUE(StructureLooksLikeAPhoto(r.facts)) << what;
        }
}

TEST(ImageFacts, WhichSegmentIsTheExifOne)
{
    // A block with just a make. The text lies at offset 100, so the name needs at least four
    // characters; with its NUL it then no longer fits in the entry.
    const auto block = [](const std::string& make) {
        Tiff t(true);
        t.Ifd(8, {{0x010F, kAscii, static_cast<uint32_t>(make.size() + 1), 100, ""}}).Put(100, make + '\0');
        return t.bytes;
    };
    const Bytes first = block("First");
    const Bytes xmp = Segment(0xE1, FromHex("68 74 74 70 3A 2F 2F 6E 73 2E 00"));  // "http://ns."
    struct Case {
        const char* what;
        Bytes segments;
        const char* make;
    };
    // The mark is all six bytes, "Exif" and two NULs, in an APP1 segment. The first segment that
    // has it is the only one used, even if its block is cut short and gives nothing, while one
    // without the mark leaves the choice open for a later segment.
    const Case cases[] = {
        {"after an XMP APP1", Concat({xmp, Exif(first)}), "First"},
        {"the first of two", Concat({Exif(first), Exif(block("Second"))}), "First"},
        {"the first even when it holds nothing", Concat({Exif(FromHex("49 49 2A 00")), Exif(block("Second"))}), ""},
        {"a segment too short for the EXIF mark is not one",
         Concat({Segment(0xE1, {'E', 'x', 'i', 'f', 0}), Exif(block("Second"))}), "Second"},
        {"Exif with one NUL is not the mark",
         Concat({Segment(0xE1, Concat({{'E', 'x', 'i', 'f', 0, 'x'}, block("First")})), Exif(block("Second"))}),
         "Second"},
        {"not in APP2", Concat({Segment(0xE2, Concat({{'E', 'x', 'i', 'f', 0, 0}, block("First")}))}), ""},
        {"a bad byte order mark", Exif(Concat({{'I', 'M'}, Bytes(first.begin() + 2, first.end())})), ""},
    };
    for (const Case& c : cases) {
        const Read r = ImageWithExif(c.segments, c.what);
        EXPECT_EQ(r.facts.cameraMake, c.make) << c.what;
        EXPECT_TRUE(StructureLooksLikeAPhoto(r.facts)) << c.what;
    }
}

TEST(ImageFacts, RandomBytesAfterTheHeader)
{
    // Half the runs get more FF bytes than chance, so that markers, lengths
    // and fill bytes come up often.
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        // The generator gives the same numbers for a seed on each platform, so the seed in a
        // failure message is enough to repeat the run.
        std::mt19937 random(seed);
        Bytes bytes = {0xFF, 0xD8, 0xFF};
        // Odd seeds make about a quarter of the bytes FF; even seeds skip that draw and use plain
        // random bytes.
        for (int i = 0; i < 3000; ++i)
            bytes.push_back((seed % 2 && random() % 4 == 0) ? 0xFF : static_cast<uint8_t>(random()));
        const std::string what = "seed " + std::to_string(seed);
        const Read r = FactsOf(bytes, what);
        // Adds pieces of 13 bytes to the two ways FactsOf has already compared.
        EXPECT_EQ(FeedInPieces(bytes, 13).facts, r.facts) << what;
        // Whatever the bytes claim, a text must keep the limits the EXIF cases set: at most 256
        // characters, all printable ASCII.
        for (const wxString* s : {&r.facts.exifDateTimeOriginal, &r.facts.cameraMake, &r.facts.cameraModel}) {
            EXPECT_LE(s->length(), 256u) << what;
            for (wxUniChar ch : *s)
                EXPECT_TRUE(ch >= 0x20 && ch <= 0x7E) << what;
        }
    }
}

}  // namespace salvora
