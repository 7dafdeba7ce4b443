/*
 * Builds JPEG files with images, a video or a maker's trailer appended, walks them, and compares
 * the bytes written with those that belong to the file. WalkWhole carries most tests: it feeds a
 * SegmentedReader from memory, runs WalkImage into a temporary OutputFile, and hands back the
 * file's bytes with the WholeFile record of parts, additions and problem. Each kind of appended
 * data has a test where it is sound and is taken, and one where it is damaged and the output must
 * stop at the main image with a reason given. The index reader and the trailer check are also
 * called directly on bytes in memory.
 */
#include <gtest/gtest.h>

#include "EngineRun.h"
#include "ImageWalk.h"
#include "MakerTrailer.h"
#include "MultiPicture.h"
#include "OutputFile.h"
#include "PhoneFiles.h"
#include "SegmentedReader.h"
#include "TempFolder.h"

namespace salvora {

namespace {

// Each fixture is loaded on first use and kept for the whole run, so tests can hold references and
// pointers to it without reading the file again.
const Bytes& Baseline() { static const Bytes b = FixtureBytes("baseline.jpg"); return b; }
const Bytes& Camera() { static const Bytes b = FixtureBytes("exif_camera.jpg"); return b; }
const Bytes& Progressive() { static const Bytes b = FixtureBytes("progressive.jpg"); return b; }

// 1,048,576 bytes. The sound test index reaches 4900 + 4000 = 8900, far below it, while an image
// of kBound bytes at 4900 ends beyond it.
constexpr uint32_t kBound = 1u << 20;

MultiPictureIndex Read(const Bytes& data)
{
    return ReadMultiPictureIndex(data.data(), data.size(), kBound);
}

// What one walk leaves behind: WalkImage's result, the output file read back after it was
// finished, and the record the walk filled in about appended data.
struct Walked {
    bool complete;
    Bytes written;
    WholeFile whole;
};

// Walks the input from its first byte, whole files wanted, read in spans of
// the given size (odd sizes cut segments and images across spans).
Walked WalkWhole(const Bytes& input, size_t span = 4096, uint64_t maxLength = 0, uint64_t bound = 0)
{
    TempFolder folder;
    MemorySource source(input);
    SegmentedReader reader(span, 0, false);
    reader.Fill(source, 0);
    OutputFile out;
    // A fatal ASSERT cannot be used in a function that returns a value, so a failure here is
    // recorded and the walk goes on.
    EXPECT_TRUE(out.Create(folder.Path("walk.jpg")));
    Walked walked{false, {}, {}};
    // A bound of 0 leaves the WholeFile's own default extent in place instead of setting it to
    // nothing.
    if (bound != 0)
        walked.whole.maxExtent = bound;
    WalkLimits limits;
    limits.maxLength = maxLength;
    // The walk writes its findings through this pointer straight into the result, so walked has to
    // outlive the call to WalkImage.
    limits.whole = &walked.whole;
    walked.complete = WalkImage(reader, out, nullptr, limits);
    // Finished before it is read back, so that the comparison sees the file as the walk left it on
    // disk.
    EXPECT_TRUE(out.Finish());
    walked.written = ReadFileBytes(folder.Path("walk.jpg"));
    return walked;
}

}  // namespace

TEST(MultiPicture, IndexReaderTakesWhatCamerasWriteAndRefusesTheRest)
{
    // Each entry is attribute, size, offset. The main image stands at offset 0, and the second
    // entry's three values are the ones the loop below expects back from either byte order.
    const std::vector<std::array<uint32_t, 3>> two{{0x20030000, 5000, 0}, {0x020002, 4000, 4900}};
    struct Case {
        const char* what;
        Bytes data;
        bool found;
        bool valid;
        const char* problem;
    };
    // The segment starts with the four bytes of its name, and offsets inside the index count from
    // after them. A TIFF header of 8 bytes and a field count of 2 put the first field's tag at 10
    // and 11; with 0xB009 there, high byte first, no version field is found.
    Bytes noVersion = MultiPictureSegmentData(two);
    noVersion[4 + 10] = 0xB0;  // the first field's tag
    noVersion[4 + 11] = 0x09;
    Bytes badOrder = MultiPictureSegmentData(two);
    // Spoils the first byte of the "MM" byte order mark, so neither byte order can be recognised.
    badOrder[4] = 'X';
    Bytes farIndex = MultiPictureSegmentData(two);
    // Bytes 4 to 7 after the name hold the offset of the index, high byte first. Changing the last
    // one to 0xF0 sends the reader to 240 or beyond, outside this short segment.
    farIndex[4 + 7] = 0xF0;
    // found and valid are separate answers: an ICC profile is not an index at all, while a damaged
    // index is found but not valid. In the wrapping case 0xFFFFFFF0 + 0x20 would come to 0x10 in
    // 32 bits and pass as a tiny extent, so the sum has to be made in a wider type to be refused.
    const Case cases[] = {
        {"big-endian", MultiPictureSegmentData(two), true, true, ""},
        {"little-endian", MultiPictureSegmentData(two, true), true, true, ""},
        {"an ICC profile is no index", Bytes{'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0}, false,
         false, ""},
        {"cut short after its name", Bytes{'M', 'P', 'F', 0, 'M', 'M'}, true, false, "cut short"},
        {"no byte order", badOrder, true, false, "no byte order"},
        {"index past the segment", farIndex, true, false, "outside its segment"},
        {"no version", noVersion, true, false, "no version"},
        {"65535 images", MultiPictureSegmentData(two, false, 65535), true, false, "out of bounds"},
        {"33 images", MultiPictureSegmentData(two, false, 33), true, false, "out of bounds"},
        {"more images claimed than listed", MultiPictureSegmentData(two, false, 3), true, false,
         "outside its segment"},
        {"first image not at 0", MultiPictureSegmentData({{0, 5000, 16}, {0, 4000, 4900}}), true, false,
         "first image"},
        {"a later image at 0", MultiPictureSegmentData({{0, 5000, 0}, {0, 4000, 0}}), true, false,
         "starts the file"},
        {"an image of no size", MultiPictureSegmentData({{0, 5000, 0}, {0, 0, 4900}}), true, false, "no size"},
        {"an image past the bound", MultiPictureSegmentData({{0, 5000, 0}, {0, kBound, 4900}}), true, false,
         "bound"},
        {"offset and size wrapping 32 bits", MultiPictureSegmentData({{0, 5000, 0}, {0, 0x20, 0xFFFFFFF0u}}),
         true, false, "bound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MultiPictureIndex index = Read(c.data);
        EXPECT_EQ(index.found, c.found);
        EXPECT_EQ(index.valid, c.valid);
        EXPECT_NE(index.problem.find(c.problem), std::string::npos) << index.problem;
        // Entries are looked at only for valid indexes, and the size is asserted first because
        // entries[1] must exist before it is read.
        if (c.valid) {
            ASSERT_EQ(index.entries.size(), 2u);
            EXPECT_EQ(index.entries[1].attribute, 0x020002u);
            EXPECT_EQ(index.entries[1].size, 4000u);
            EXPECT_EQ(index.entries[1].offset, 4900u);
            EXPECT_STREQ(MultiPictureKind(index.entries[1].attribute), "disparity image");
        }
        // Every prefix of the segment is read without reading past it.
        for (size_t n = 0; n < c.data.size(); ++n)
            ReadMultiPictureIndex(c.data.data(), n, kBound);
    }
}

// Main image and listed images must come out as one unbroken file, whatever the span size, and the
// walk must stop exactly where the last listed image ends.
TEST(MultiPicture, WalkTakesTheListedImagesAfterTheMainOne)
{
    const Bytes gainMap = MultiPictureFile(Baseline(), {{Progressive(), 0}});
    // The first three numbers of the IndexLie are zero, so offset, size and count stay true and
    // the file must still be taken whole.
    const Bytes stereo = MultiPictureFile(Camera(), {{Baseline(), 0x020002}}, IndexLie{0, 0, 0, true});
    const Bytes three = MultiPictureFile(Baseline(), {{Progressive(), 0x010001}, {Camera(), 0x020002}});
    for (const Bytes* file : {&gainMap, &stereo, &three}) {
        // Spans of 97 bytes make segments and images straddle span borders, which spans of 4096 do
        // far less often.
        for (size_t span : {4096u, 97u}) {
            // The 300 bytes of filler belong to nothing; if the walk copied on past the last
            // listed image, written would be longer than the file.
            const Walked w = WalkWhole(Concat({*file, Filler(300, 7)}), span);
            EXPECT_TRUE(w.complete);
            EXPECT_EQ(w.written, *file);
            EXPECT_EQ(w.whole.problem, "");
            // Fatal on purpose: parts[0] and parts.back() below may not be touched when the list
            // is empty.
            ASSERT_GE(w.whole.parts.size(), 2u);
            EXPECT_EQ(w.whole.parts[0].kind, "main image");
            EXPECT_EQ(w.whole.parts.back().outputOffset + w.whole.parts.back().length, file->size());
        }
    }
    const Walked w = WalkWhole(three);
    ASSERT_EQ(w.whole.parts.size(), 3u);
    EXPECT_EQ(w.whole.parts[1].kind, "large thumbnail");
    EXPECT_EQ(w.whole.parts[2].kind, "disparity image");
    // The first listed image starts where the main image, its index included, ends. The count
    // passed is the number of listed images, two here and one in the tests with a single gain map.
    EXPECT_EQ(w.whole.parts[1].outputOffset, MultiPictureMainLength(Baseline(), 2));
    // The walk starts at input byte 0 and the parts follow each other without a gap, so places in
    // the input and in the output agree.
    EXPECT_EQ(w.whole.parts[1].inputOffset, static_cast<int64_t>(w.whole.parts[1].outputOffset));
    EXPECT_EQ(w.whole.parts[2].length, Camera().size());
}

// An index that fails a check costs the appended images but not the main one: the walk still
// counts as complete, writes the main image, and lists no parts, not even the main image.
TEST(MultiPicture, ALyingIndexLeavesTheMainImageAndSaysWhy)
{
    const std::vector<ListedImage> gainMap{{Progressive(), 0}};
    const size_t mainLength = MultiPictureMainLength(Baseline(), 1);
    struct Case {
        const char* what;
        Bytes input;
        uint64_t maxLength;
        const char* problem;
    };
    // The IndexLie numbers shift the listed offset, change the listed size, and replace the count.
    // With the offset 40 too far, the listed range ends 40 bytes past the file; the 100 bytes of
    // filler cover that, so the missing start of image is what fails and not the end of the input.
    // The one-byte case adds 1 - size to size, worked out in signed numbers because a size_t would
    // wrap. A maximum of mainLength + 100 lets the main image through but not the listed one.
    const Case cases[] = {
        {"offset points into the middle of the listed image",
         Concat({MultiPictureFile(Baseline(), gainMap, IndexLie{40, 0, 0, false}), Filler(100, 1)}), 0,
         "does not begin with a start of image"},
        {"offset points backwards into the header", MultiPictureFile(Baseline(), gainMap, IndexLie{-400, 0, 0, false}),
         0, "before the main image ends"},
        {"listed image runs past the input's end", MultiPictureFile(Baseline(), gainMap, IndexLie{0, 50, 0, false}),
         0, "input ends"},
        {"offset past the end of the input", MultiPictureFile(Baseline(), gainMap, IndexLie{100000, 0, 0, false}),
         0, "input ends"},
        {"count of 65535", MultiPictureFile(Baseline(), gainMap, IndexLie{0, 0, 65535, false}), 0, "out of bounds"},
        {"a listed image of one byte", MultiPictureFile(Baseline(), gainMap, IndexLie{0, 1 - int64_t(Progressive().size()), 0, false}),
         0, "too small"},
        {"whole file past the maximum size", MultiPictureFile(Baseline(), gainMap), mainLength + 100,
         "maximum size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Walked w = WalkWhole(c.input, 97, c.maxLength);
        EXPECT_TRUE(w.complete);
        // The main image is expected as it stands in the input, its index included: the walk
        // leaves out the images but does not rewrite the index that lists them.
        EXPECT_EQ(w.written, Bytes(c.input.begin(), c.input.begin() + static_cast<long>(mainLength)));
        EXPECT_TRUE(w.whole.parts.empty());
        EXPECT_NE(w.whole.problem.find(c.problem), std::string::npos) << w.whole.problem;
    }
}

TEST(MultiPicture, WithoutWholeFilesTheWalkEndsWithTheMainImage)
{
    const Bytes file = MultiPictureFile(Baseline(), {{Progressive(), 0}});
    TempFolder folder;
    MemorySource source(file);
    SegmentedReader reader(4096, 0, false);
    reader.Fill(source, 0);
    OutputFile out;
    ASSERT_TRUE(out.Create(folder.Path("walk.jpg")));
    // Called without limits, so there is no WholeFile to fill and the listed image is left behind
    // even though its index is sound.
    EXPECT_TRUE(WalkImage(reader, out));
    EXPECT_TRUE(out.Finish());
    EXPECT_EQ(ReadFileBytes(folder.Path("walk.jpg")).size(), MultiPictureMainLength(Baseline(), 1));
}

}  // namespace salvora

namespace salvora {

// The video is declared in the XMP packet in one of three forms, and the same video has to be
// found through each, with a gain map between image and video or without.
TEST(MotionPhoto, WalkTakesTheVideoItsXmpDeclares)
{
    // The "3.2 KB" in the expected texts comes from this video, whose boxes add to the 3000 bytes
    // asked for; another length here needs other texts below.
    const Bytes video = Mp4Video(3000);
    const Bytes gainMap = Progressive();
    struct Case {
        const char* what;
        Bytes file;
        size_t parts;
        const char* added;
    };
    // The gain map is declared twice, by the container and by the multi-picture index. It must be
    // taken once: three parts, not four, with the video found after it.
    const Bytes ultraHdr = Concat(
        {MultiPictureFile(WithXmp(Baseline(), MotionPhotoXmp(XmpForm::Attributes, video.size(), gainMap.size())),
                          {{gainMap, 0}}),
         video});
    const Case cases[] = {
        {"container items as attributes",
         Concat({WithXmp(Baseline(), MotionPhotoXmp(XmpForm::Attributes, video.size())), video}), 2,
         "motion photo: 3.2 KB video"},
        {"container items as elements",
         Concat({WithXmp(Camera(), MotionPhotoXmp(XmpForm::Elements, video.size())), video}), 2,
         "motion photo: 3.2 KB video"},
        {"micro video", Concat({WithXmp(Baseline(), MotionPhotoXmp(XmpForm::MicroVideo, video.size())), video}), 2,
         "motion photo: 3.2 KB video"},
        {"gain map in the index and the container, then the video", ultraHdr, 3,
         "multi-picture file: 2 images; motion photo: 3.2 KB video"},
        {"gain map and video in the container only",
         Concat({WithXmp(Baseline(), MotionPhotoXmp(XmpForm::Attributes, video.size(), gainMap.size())), gainMap,
                 video}),
         3, "motion photo: gain map, 3.2 KB video"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t span : {4096u, 61u}) {
            const Walked w = WalkWhole(Concat({c.file, Filler(200, 3)}), span);
            EXPECT_TRUE(w.complete);
            EXPECT_EQ(w.written, c.file);
            EXPECT_EQ(w.whole.problem, "");
            EXPECT_EQ(w.whole.added, c.added);
            // Fatal so that parts.back() below is sure to exist; the video must be the last part,
            // since it closes the file in all the cases.
            ASSERT_EQ(w.whole.parts.size(), c.parts);
            EXPECT_EQ(w.whole.parts.back().kind, "video");
            EXPECT_EQ(w.whole.parts.back().length, video.size());
        }
    }
}

// The declared length and type are only claims. The bytes after the image must bear them out, or
// the output ends with the main image.
TEST(MotionPhoto, AVideoThatIsNotAsDeclaredIsNotTaken)
{
    const Bytes video = Mp4Video(3000);
    // Image and following bytes stay apart, because the image alone is the expected output and the
    // maximum length is counted from its end.
    const auto motion = [&](const std::string& packet, const Bytes& after) {
        return std::make_pair(WithXmp(Baseline(), packet), after);
    };
    // An MP4 box begins with four bytes of size and four of type, so index 4 is the first letter
    // of "ftyp".
    Bytes notFtyp = video;
    notFtyp[4] = 'x';
    Bytes zeroBox = video;
    // The media box begins at 40, after boxes of 24 and 16 bytes. A size of zero means in MP4 that
    // the box runs to the end of the file, which gives no end to hold against the declared length.
    zeroBox[24 + 16 + 0] = 0;  // the media box's size
    zeroBox[24 + 16 + 1] = 0;
    zeroBox[24 + 16 + 2] = 0;
    zeroBox[24 + 16 + 3] = 0;
    struct Case {
        const char* what;
        std::pair<Bytes, Bytes> file;
        uint64_t maxLength;  ///< bytes allowed beyond the main image; 0: no maximum
        const char* problem;
    };
    // The filler after the video declared 5 bytes too long keeps those 5 bytes inside the input,
    // so the box check fails and not the input's end. The edited packets find the text in a second
    // packet made with the same arguments; 16 and 9 are the lengths of Item:Padding="0" and
    // video/mp4, and must change along with those texts.
    const Case cases[] = {
        {"declared longer than its boxes", motion(MotionPhotoXmp(XmpForm::Attributes, video.size() + 5),
                                                  Concat({video, Filler(100, 1)})),
         0, "do not end at its declared length"},
        {"declared shorter than its boxes", motion(MotionPhotoXmp(XmpForm::Attributes, video.size() - 5), video),
         0, "do not end at its declared length"},
        {"no file type box first", motion(MotionPhotoXmp(XmpForm::MicroVideo, video.size()), notFtyp), 0,
         "file type box"},
        {"a box running to the end", motion(MotionPhotoXmp(XmpForm::Attributes, video.size()), zeroBox), 0,
         "runs to the end"},
        {"no video after the image", motion(MotionPhotoXmp(XmpForm::Attributes, video.size()), Filler(5000, 2)), 0,
         "file type box"},
        {"input ends inside the video",
         motion(MotionPhotoXmp(XmpForm::Attributes, video.size()), Bytes(video.begin(), video.begin() + 2000)), 0,
         "input ends"},
        {"over the bound", motion(MotionPhotoXmp(XmpForm::Attributes, 100u << 20), video), 0, "over the bound"},
        {"padding past the bound",
         motion(MotionPhotoXmp(XmpForm::Attributes, video.size())
                    .replace(MotionPhotoXmp(XmpForm::Attributes, video.size()).find("Item:Padding=\"0\""), 16,
                             "Item:Padding=\"999999999999\""),
                video),
         0, "after the main image"},
        {"past the maximum size", motion(MotionPhotoXmp(XmpForm::Attributes, video.size()), video), 100,
         "maximum size"},
        {"a packet that is not XML", motion("Container:Directory", video), 0, "not XML"},
        {"an item of a type that cannot be checked",
         motion(MotionPhotoXmp(XmpForm::Attributes, video.size()).replace(
                    MotionPhotoXmp(XmpForm::Attributes, video.size()).find("video/mp4"), 9, "audio/aac"),
                video),
         0, "no type that can be checked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes input = Concat({c.file.first, c.file.second});
        // Zero has to stay zero, meaning no maximum; any other value becomes a length for the
        // whole output by adding the image's own.
        const Walked w = WalkWhole(input, 61, c.maxLength == 0 ? 0 : c.file.first.size() + c.maxLength);
        EXPECT_TRUE(w.complete);
        EXPECT_EQ(w.written, c.file.first);
        EXPECT_TRUE(w.whole.parts.empty());
        EXPECT_NE(w.whole.problem.find(c.problem), std::string::npos) << w.whole.problem;
        // A find result of 0 means the problem begins with these words, where the check above
        // accepts its text at any place.
        EXPECT_EQ(w.whole.problem.find("appended media of its XMP not followed"), 0u) << w.whole.problem;
    }
}

namespace {

Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

const Bytes& Trailer()
{
    // Three blocks, each with a number, a name and its data. The tests below reckon with three
    // directory entries of 12 bytes, so adding or removing a block means changing their 3 * 12 as
    // well.
    static const Bytes t = MakerTrailer({{0x0a01, "Taken_At", ToBytes("1718000000000")},
                                         {0x0c61, "Scene_Mode", Filler(300, 9)},
                                         {0x0b40, "Depth", Filler(2000, 8)}});
    return t;
}

// The trailer with four bytes at its end's distance replaced.
Bytes TrailerWith(size_t fromEnd, const char* four)
{
    Bytes t = Trailer();
    // Copies exactly four bytes by count, not as a C string, since the lengths passed in contain
    // zero bytes. fromEnd must be at least 4 and no more than the trailer's size.
    std::copy(four, four + 4, t.end() - static_cast<long>(fromEnd));
    return t;
}

Bytes Le32Bytes(uint32_t v)
{
    // Lowest byte first: 0x7FFFFFFF becomes FF FF FF 7F.
    return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

}  // namespace

// A trailer after the image, or after the images its index lists, comes
// along byte for byte; bytes that are no trailer are left as they are.
TEST(MakerTrailer, WalkTakesATrailerWhoseEndLeadsBackToItsStart)
{
    const Bytes gainMap = MultiPictureFile(Baseline(), {{Progressive(), 0}});
    struct Case {
        const char* what;
        Bytes file;
        Bytes after;
        std::vector<std::string> kinds;  ///< the parts; none when nothing was added
    };
    // The block holding "SEFT" twice puts the end tag's letters before the real end, so the search
    // has to go on when the bytes before such a match do not lead back to a directory. The last
    // two cases have no trailer, and there the walk must add nothing and report no problem.
    const Case cases[] = {
        {"after the image", Concat({Camera(), Trailer()}), Filler(500, 3), {"main image", "maker's trailer"}},
        {"after a multi-picture file", Concat({gainMap, Trailer()}), Filler(70, 4),
         {"main image", "image", "maker's trailer"}},
        {"a trailer with its end tag inside a block",
         Concat({Baseline(), MakerTrailer({{1, "x", ToBytes("SEFT....SEFT")}, {2, "y", Filler(50, 5)}})}),
         Filler(20, 6), {"main image", "maker's trailer"}},
        {"slack of zero bytes", Baseline(), Bytes(5000, 0), {}},
        {"other bytes", Baseline(), Filler(5000, 7), {}},
    };
    for (const Case& c : cases) {
        for (size_t span : {4096u, 61u}) {
            SCOPED_TRACE(testing::Message() << c.what << ", spans of " << span);
            const Walked w = WalkWhole(Concat({c.file, c.after}), span);
            EXPECT_TRUE(w.complete);
            EXPECT_EQ(w.written, c.file);
            EXPECT_EQ(w.whole.problem, "");
            std::vector<std::string> kinds;
            for (const ImagePart& part : w.whole.parts)
                kinds.push_back(part.kind);
            EXPECT_EQ(kinds, c.kinds);
            // Skips the checks on the last part when there is none or the list is already wrong,
            // while the other cases still run; an ASSERT would leave the whole test.
            if (kinds != c.kinds || c.kinds.empty())
                continue;
            EXPECT_NE(w.whole.added.find("maker's trailer"), std::string::npos) << w.whole.added;
            const ImagePart& trailer = w.whole.parts.back();
            EXPECT_EQ(trailer.outputOffset + trailer.length, c.file.size());
            EXPECT_EQ(trailer.inputOffset, static_cast<int64_t>(trailer.outputOffset));
        }
    }
}

// A trailer that does not check out leaves the output at the image's end
// marker, and says why.
TEST(MakerTrailer, ATrailerThatDoesNotLeadBackIsNotTaken)
{
    const Bytes& t = Trailer();
    // The trailer ends with a directory of a 12-byte head and three 12-byte entries, then 8 bytes
    // for its length and the end tag, so the directory starts 56 bytes before the end.
    Bytes entryOutside = t;
    // The first entry's size (after tag, version, count, the entry's type and distance).
    const size_t directory = t.size() - 8 - (12 + 3 * 12);
    const Bytes huge = Le32Bytes(0x7FFFFFFF);
    // The first entry follows the head, and its size is its last four bytes, hence 12 + 8. Only
    // this field changes, so tag and length still check out and the entry itself must be what is
    // refused.
    std::copy(huge.begin(), huge.end(), entryOutside.begin() + static_cast<long>(directory + 12 + 8));
    struct Case {
        const char* what;
        Bytes trailer;
        Bytes after;
        uint64_t maxLength;  ///< bytes allowed beyond the image; 0: no maximum
        uint64_t bound;      ///< 0: the walk's own
        const char* problem;
    };
    // The true length is 12 + 3 * 12 = 48, or 0x30; 0x34 leads four bytes before the directory's
    // tag, and 0xFFFF, 65535, leads back past the whole trailer. The unlisted block puts 12 bytes
    // in front, so the entries no longer reach the start. Cutting 10 bytes takes the end tag and
    // the length with it, and a bound of size - 1 falls one byte short of the end.
    const Case cases[] = {
        {"a length four bytes long", TrailerWith(8, "\x34\x00\x00\x00"), Filler(300, 1), 0, 0,
         "its length does not lead back to its directory's tag"},
        {"a length past its start", TrailerWith(8, "\xFF\xFF\x00\x00"), Filler(300, 1), 0, 0,
         "its length leads back past its start"},
        {"a wrong directory tag", TrailerWith(8 + 12 + 3 * 12, "SEFX"), Filler(300, 1), 0, 0,
         "its length does not lead back to its directory's tag"},
        {"a block before it that its directory does not list",
         Concat({FromHex("00 00 01 00 04 00 00 00 61 62 63 64"), t}), Filler(300, 1), 0, 0,
         "its directory does not lead back to its start"},
        {"an entry larger than the room before the directory", entryOutside, Filler(300, 1), 0, 0,
         "an entry of its directory lies outside it"},
        {"past the end of the input", Bytes(t.begin(), t.end() - 10), {}, 0, 0, "the input ends before its end"},
        {"past the bound", t, Filler(300, 1), 0, t.size() - 1, "no end of it within the bound"},
        {"past the maximum size", t, Filler(300, 1), 100, 0, "maximum size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Spans of 61 bytes spread the trailer over many spans, so its end has to be found and
        // checked across their borders.
        const Walked w = WalkWhole(Concat({Camera(), c.trailer, c.after}), 61,
                                   c.maxLength == 0 ? 0 : Camera().size() + c.maxLength, c.bound);
        EXPECT_TRUE(w.complete);
        EXPECT_EQ(w.written, Camera());
        EXPECT_TRUE(w.whole.parts.empty());
        EXPECT_EQ(w.whole.problem.find("maker's trailer not followed ("), 0u) << w.whole.problem;
        EXPECT_NE(w.whole.problem.find(c.problem), std::string::npos) << w.whole.problem;
    }
}

// Whatever the bytes, the check neither reads outside them nor takes a
// trailer whose directory lies outside them.
TEST(MakerTrailer, CheckReadsOnlyTheBytesItIsGiven)
{
    const Bytes& t = Trailer();
    EXPECT_EQ(CheckMakerTrailer(t.data(), t.size()), "");
    // Each cut removes bytes from the front only, so the end tag stays whole until the last few
    // cuts, and it is the way back to the start that fails. The loop starts at 1 because the whole
    // trailer is accepted above.
    for (size_t cut = 1; cut < t.size(); ++cut) {
        // A copy of its own, so that a read before its first byte leaves the buffer instead of
        // landing in the bytes just cut off.
        const Bytes tail(t.begin() + static_cast<long>(cut), t.end());
        EXPECT_NE(CheckMakerTrailer(tail.data(), tail.size()), "") << cut;
    }
    EXPECT_TRUE(MakerTrailerMayStart(t.data(), kMakerTrailerStartBytes));
    // Zero bytes after an image are common slack, and this quick look at the first bytes must not
    // take them for a trailer.
    EXPECT_FALSE(MakerTrailerMayStart(Bytes(8, 0).data(), 8));
}

}  // namespace salvora
