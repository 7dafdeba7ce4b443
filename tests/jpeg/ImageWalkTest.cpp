/*
 * Checks that WalkImage copies exactly one JPEG image, from its start to its end marker, and tells
 * whether it found that end. Walk serves the input from memory through a SegmentedReader, lets
 * WalkImage write to a file in a temporary folder and returns the flag with the bytes read back.
 * Since copying must change nothing, the expected output is a prefix of the input, for handwritten
 * marker sequences, real images, images with added fill bytes and cut-off ones alike.
 */
#include <gtest/gtest.h>


#include "EngineRun.h"
#include "ImageWalk.h"
#include "OutputFile.h"
#include "SegmentedReader.h"
#include "TempFolder.h"

namespace salvora {

namespace {

struct Walked {
    bool complete;
    Bytes written;
};

Walked Walk(const Bytes& input)
{
    TempFolder folder;
    MemorySource source(input);
    SegmentedReader reader(4096, 0, false);
    reader.Fill(source, 0);
    // The output is finished before it is read back, and the result is built while the temporary
    // folder still exists. A failed Create or Finish is reported but doesn't stop the walk.
    OutputFile out;
    EXPECT_TRUE(out.Create(folder.Path("walk.jpg")));
    const bool complete = WalkImage(reader, out);
    EXPECT_TRUE(out.Finish());
    return {complete, ReadFileBytes(folder.Path("walk.jpg"))};
}

// Nothing limits n here, so it must not exceed the input's size.
Bytes Prefix(const Bytes& b, size_t n)
{
    return Bytes(b.begin(), b.begin() + static_cast<long>(n));
}

}  // namespace

TEST(ImageWalk, MarkerSyntaxCases)
{
    // The written field is how many leading bytes of the input must come out, so a case needs no
    // second byte string.
    struct Case { const char* what; const char* bytes; bool complete; size_t written; };
    // In "fill before a segment" the length 4 covers itself and the first FF D9, so that pair is
    // payload and the copy ends at the second one, after 11 bytes. A cut-off case expects its
    // whole input, including a lone FF or half a length.
    const Case cases[] = {
        {"segments, data, end; trailing bytes not copied",
         "FF D8 FF E0 00 04 AA BB 11 22 33 FF D9 44 55", true, 13},
        {"stuffed FF 00 is data", "FF D8 FF DA 00 02 11 FF 00 22 FF D9 00", true, 12},
        {"restart markers inside data", "FF D8 FF DA 00 02 11 FF D3 22 FF 00 33 FF D7 44 FF D9", true, 18},
        {"restart interval starting with a stuffed FF 00",
         "FF D8 FF DA 00 02 11 FF D0 FF 00 33 FF D1 FF 00 FF D9 66 77", true, 18},
        // FF bytes before a marker are fill, never a marker with a length.
        {"fill before the end of image", "FF D8 FF FF FF D9 AA", true, 6},
        {"fill before a segment", "FF D8 FF FF DB 00 04 FF D9 FF D9 AA", true, 11},
        {"fill before the end of image inside data", "FF D8 FF DA 00 02 11 FF FF FF D9 22", true, 11},
        {"FF FF 00 inside data is a stuffed FF", "FF D8 FF DA 00 02 11 FF FF 00 FF D9 33", true, 12},
        {"cut off inside fill", "FF D8 FF FF FF", false, 5},
        {"lengths 0, 1 and 2 cover only themselves",
         "FF D8 FF E1 00 00 FF E2 00 01 FF E3 00 02 FF D9", true, 16},
        {"a second start of image changes nothing", "FF D8 FF D8 FF E0 00 02 FF D9", true, 10},
        {"EOI inside a length-counted segment is not the end",
         "FF D8 FF E1 00 06 FF D9 00 00 FF D9", true, 12},
        {"TEM has no length", "FF D8 FF 01 FF D9", true, 6},
        {"cut off inside a segment", "FF D8 FF E0 00 10 AA", false, 7},
        {"cut off inside data", "FF D8 FF DA 00 02 11 22 FF 00", false, 10},
        {"cut off after FF", "FF D8 FF", false, 3},
        {"cut off inside a length", "FF D8 FF C4 00", false, 5},
        {"FF D9 right after SOI", "FF D8 FF D9", true, 4},
    };
    for (const Case& c : cases) {
        const Bytes input = FromHex(c.bytes);
        const Walked w = Walk(input);
        EXPECT_EQ(w.complete, c.complete) << c.what;
        EXPECT_EQ(w.written, Prefix(input, c.written)) << c.what;
    }
}

TEST(ImageWalk, RealImagesAreCopiedExactly)
{
    // The EXIF image's thumbnail ends with its own FF D9 inside the APP1
    // segment; the restart_stuffed image has a restart interval that begins
    // with a stuffed FF 00.
    for (const char* name : {"baseline.jpg", "progressive.jpg", "restart.jpg", "exif_thumbnail.jpg",
                             "restart_stuffed.jpg"}) {
        const Bytes image = FixtureBytes(name);
        // The filler after the image must not be copied: one byte too many or too few makes the
        // comparison fail.
        const Walked w = Walk(Concat({image, Filler(5000, 7)}));
        EXPECT_TRUE(w.complete) << name;
        EXPECT_EQ(w.written, image) << name;
    }
}

TEST(ImageWalk, RealImagesWithFillBytesAreWholeAndComplete)
{
    // Fill bytes inserted into real images, before a quantisation table and
    // before the end of image; the JPEG library decodes both.
    TempFolder folder;
    for (const char* name : {"baseline.jpg", "progressive.jpg", "restart.jpg"}) {
        for (const Bytes& filled : {WithFill(FixtureBytes(name), {0xFF, 0xDB}, 5),
                                    WithFill(FixtureBytes(name), {0xFF, 0xD9}, 3)}) {
            SCOPED_TRACE(name);
            // If the marker weren't found and nothing inserted, the rest would only repeat the
            // plain image, so the test stops here instead.
            ASSERT_GT(filled.size(), FixtureBytes(name).size());
            // Another image follows directly, so the walk must stop at the first one's end and not
            // run on into a valid start of image.
            const Walked w = Walk(Concat({filled, FixtureBytes("baseline.jpg")}));
            EXPECT_TRUE(w.complete);
            EXPECT_EQ(w.written, filled);
            // Decoding is an extra check, made only where djpeg is available; the comparisons
            // above don't depend on it.
            if (HaveDjpeg()) {
                WriteFileBytes(folder.Path("filled.jpg"), filled);
                EXPECT_TRUE(DjpegDecodes(folder.Path("filled.jpg")));
            }
        }
    }
}

TEST(ImageWalk, CutOffImageKeepsEverythingUpToTheEnd)
{
    const Bytes image = FixtureBytes("progressive.jpg");
    // Three bytes end on a marker's FF, and one byte short of the full size leaves the end marker
    // without its second byte. Each cut must be smaller than the image, so the fixture needs more
    // than 200 bytes.
    for (size_t cut : {size_t(3), size_t(200), image.size() / 2, image.size() - 1}) {
        const Walked w = Walk(Prefix(image, cut));
        EXPECT_FALSE(w.complete) << cut;
        EXPECT_EQ(w.written, Prefix(image, cut)) << cut;
    }
}

}  // namespace salvora
