/*
 * Checks what carving gives for photos that carry more than one image's bytes: multi-picture
 * files, a motion photo and photos with a maker's trailer. The tests build such files from
 * fixtures, lay them between filler in one disk image and run the engine over it once per row of a
 * case table, with whole files off and on. Expected outputs are the very bytes laid down, so a
 * file returned short, long or twice shows up as a difference. The records are then checked by
 * position, which follows the order of the images in the input, withheld ones included. A damaged
 * index or trailer stands beside intact ones, to show that the run falls back to the main image
 * and notes why.
 */
#include <gtest/gtest.h>

#include "DfxmlCheck.h"
#include "EngineRun.h"
#include "PhoneFiles.h"
#include "TempFolder.h"

namespace salvora {

namespace {

// Read on the first call and kept until the program ends, so the returned reference stays good and
// the fixture is loaded once.
const Bytes& Baseline() { static const Bytes b = FixtureBytes("baseline.jpg"); return b; }
const Bytes& Camera() { static const Bytes b = FixtureBytes("exif_camera.jpg"); return b; }
const Bytes& Progressive() { static const Bytes b = FixtureBytes("progressive.jpg"); return b; }

// Picks outputs by the start of their name: "out" leaves out both report.xml and what lies under
// "embedded/", which a second call with "embedded/out" fetches. The order is that of Files(), and
// callers compare whole lists, so order counts too.
std::vector<Bytes> OutputsIn(const TempFolder& folder, const std::string& prefix = "out")
{
    std::vector<Bytes> outputs;
    for (const std::string& name : folder.Files())
        if (name.compare(0, prefix.size(), prefix) == 0)
            outputs.push_back(ReadFileBytes(folder.Path(wxString::FromUTF8(name))));
    return outputs;
}

// The first n bytes of b; n must not exceed b.size(). Used for the main image alone, where the
// rest of a file is not expected back.
Bytes Head(const Bytes& b, size_t n)
{
    return Bytes(b.begin(), b.begin() + static_cast<long>(n));
}

}  // namespace

// A gain-map file, a stereo pair, a file whose index lies and a motion photo, in filler.
TEST(WholeFiles, PhoneFilesComeBackAsWrittenAndTheirImagesAreNotWrittenAgain)
{
    const Bytes gainMap = MultiPictureFile(Baseline(), {{Progressive(), 0}});
    const Bytes stereo = MultiPictureFile(Camera(), {{Baseline(), 0x020002}}, IndexLie{0, 0, 0, true});
    const Bytes lying = MultiPictureFile(Baseline(), {{Progressive(), 0}}, IndexLie{40, 0, 0, false});
    // The length of the main image once it carries an index for one more image. The gain-map file
    // has the same main image and count, so this length cuts both of them.
    const size_t lyingMain = MultiPictureMainLength(Baseline(), 1);
    const Bytes video = Mp4Video(5000);
    // The XMP states the video's length, so it takes the built video's size, not the 5000 asked
    // for. The photo grows by that XMP, which is why the expected main image is motionMain and not
    // Camera().
    const Bytes motionMain = WithXmp(Camera(), MotionPhotoXmp(XmpForm::Elements, video.size()));
    const Bytes motion = Concat({motionMain, video});
    TempFolder folder;
    // The order here fixes the record numbers used below: 0 and 1 are the gain-map file and its
    // second image, 2 and 3 the stereo pair, 4 and 5 the lying file and the image after it, 6 the
    // motion photo. The leading 3000 bytes return in an offset check.
    WriteFileBytes(folder.Path("disk.img"), Concat({Filler(3000, 1), gainMap, Filler(77, 2), stereo, Filler(500, 3),
                                                    lying, Filler(64, 4), motion, Filler(99, 5)}));

    struct Case {
        const char* what;
        bool whole;
        EmbeddedImages embedded;
        bool completeOnly;
        std::vector<Bytes> expected;
        std::vector<Bytes> apart;
        // Images found but withheld: with whole files on, the second images of the gain-map file
        // and the stereo pair, so 2. It is 0 when they go apart, since they are written then.
        int filtered;
    };
    const Case cases[] = {
        // Without the switch each image comes out on its own, the main ones short of their files.
        {"without whole files", false, EmbeddedImages::Keep, false,
         {Head(gainMap, lyingMain), Progressive(), Head(stereo, MultiPictureMainLength(Camera(), 1)), Baseline(),
          Head(lying, lyingMain), Progressive(), motionMain},
         {},
         0},
        {"whole files", true, EmbeddedImages::Keep, false, {gainMap, stereo, Head(lying, lyingMain), Progressive(), motion},
         {}, 2},
        {"whole files, complete only", true, EmbeddedImages::Keep, true,
         {gainMap, stereo, Head(lying, lyingMain), Progressive(), motion}, {}, 2},
        {"whole files, embedded skipped", true, EmbeddedImages::Skip, false,
         {gainMap, stereo, Head(lying, lyingMain), Progressive(), motion}, {}, 2},
        {"whole files, embedded apart", true, EmbeddedImages::Apart, false,
         {gainMap, stereo, Head(lying, lyingMain), Progressive(), motion}, {Progressive(), Baseline()}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder per case, or the outputs of the case before would be counted in.
        TempFolder out;
        ExtractionSettings settings;
        settings.wholeFiles = c.whole;
        settings.embedded = c.embedded;
        settings.completeOnly = c.completeOnly;
        settings.reportPath = out.Path("report.xml");
        const RunResult r = RunOnFile(folder.Path("disk.img"), out.Path("out"), settings);
        // Sizes are compared first because a difference in lengths is far easier to read than one
        // in bytes.
        EXPECT_EQ(Sizes(OutputsIn(out)), Sizes(c.expected));
        EXPECT_EQ(OutputsIn(out), c.expected);
        EXPECT_EQ(OutputsIn(out, "embedded/out"), c.apart);
        EXPECT_EQ(r.counters.filtered, c.filtered);
        EXPECT_TRUE(ValidDfxml(out.Path("report.xml")));
        if (!c.whole)
            continue;
        // Five outputs and two images withheld or put apart make seven records in all four
        // whole-file cases.
        ASSERT_EQ(r.records.size(), 7u);
        EXPECT_EQ(r.records[0].parts.size(), 2u);
        EXPECT_EQ(r.records[0].wholeNote, "multi-picture file: 2 images");
        EXPECT_EQ(r.records[0].parts[1].inputOffset, static_cast<int64_t>(3000 + lyingMain));
        // Files are counted from 1 here, so 1 means the file of record 0, and 0 means the image
        // belongs to no file.
        EXPECT_EQ(r.records[1].embeddedIn, 1);
        EXPECT_EQ(r.records[2].parts.size(), 2u);
        EXPECT_TRUE(r.records[4].parts.empty());
        EXPECT_TRUE(r.records[4].wholeNote.Contains("does not begin with a start of image")) << r.records[4].wholeNote;
        EXPECT_TRUE(r.records[4].wholeNote.Contains("the output ends with the main image"));
        // The index of record 4 was not followed, so this image is not claimed by that file and
        // comes out as an output of its own.
        EXPECT_EQ(r.records[5].embeddedIn, 0);
        EXPECT_EQ(r.records[6].wholeNote, "motion photo: 5.2 KB video");
        ASSERT_EQ(r.records[6].parts.size(), 2u);
        EXPECT_EQ(r.records[6].parts[1].kind, "video");
        // The video starts in the output right where the photo ends.
        EXPECT_EQ(r.records[6].parts[1].outputOffset, motionMain.size());
        const std::string report = out.Read("report.xml");
        EXPECT_NE(report.find("<salvora:part kind=\"disparity image\""), std::string::npos);
        EXPECT_NE(report.find("whole_files=\"1\""), std::string::npos);
        EXPECT_NE(report.find("<salvora:part kind=\"video\""), std::string::npos);
    }
}

// A photo with its maker's trailer comes back whole, its record listing the
// trailer; one whose trailer lies comes back as its image, the record saying why.
TEST(WholeFiles, MakersTrailersComeBackWithTheirImages)
{
    const Bytes trailer = MakerTrailer({{0x0a01, "Taken_At", Filler(13, 1)}, {0x0b40, "Depth", Filler(900, 2)}});
    Bytes lying = trailer;
    // Flipping one bit always changes the value and keeps the trailer's size, so the layout of the
    // disk image stays the same. The intact trailer is a separate copy.
    lying[lying.size() - 8] ^= 0x04;  // the directory's length
    TempFolder folder;
    WriteFileBytes(folder.Path("disk.img"), Concat({Filler(700, 3), Camera(), trailer, Filler(300, 4), Baseline(),
                                                    lying, Filler(200, 5)}));
    struct Case {
        const char* what;
        bool whole;
        std::vector<Bytes> expected;
    };
    const Case cases[] = {
        {"without whole files", false, {Camera(), Baseline()}},
        {"whole files", true, {Concat({Camera(), trailer}), Baseline()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder out;
        ExtractionSettings settings;
        settings.wholeFiles = c.whole;
        settings.reportPath = out.Path("report.xml");
        const RunResult r = RunOnFile(folder.Path("disk.img"), out.Path("out"), settings);
        EXPECT_EQ(OutputsIn(out), c.expected);
        EXPECT_TRUE(ValidDfxml(out.Path("report.xml")));
        ASSERT_EQ(r.records.size(), 2u);
        if (!c.whole) {
            // Without the switch even the damaged trailer leaves no note.
            EXPECT_TRUE(r.records[0].parts.empty());
            EXPECT_TRUE(r.records[1].wholeNote.empty());
            continue;
        }
        EXPECT_EQ(r.records[0].wholeNote, "maker's trailer");
        ASSERT_EQ(r.records[0].parts.size(), 2u);
        EXPECT_EQ(r.records[0].parts[1].kind, "maker's trailer");
        // 700 bytes of filler, then the photo, then its trailer.
        EXPECT_EQ(r.records[0].parts[1].inputOffset, static_cast<int64_t>(700 + Camera().size()));
        EXPECT_EQ(r.records[0].parts[1].length, trailer.size());
        EXPECT_TRUE(r.records[1].parts.empty());
        EXPECT_TRUE(r.records[1].wholeNote.StartsWith("maker's trailer not followed (its length"))
            << r.records[1].wholeNote;
        EXPECT_TRUE(r.records[1].wholeNote.EndsWith(": the output ends with the main image"));
        const std::string report = out.Read("report.xml");
        // The text stops before the apostrophe, so the match holds however the report writes that
        // character.
        EXPECT_NE(report.find("<salvora:part kind=\"maker"), std::string::npos);
    }
}

// A JPEG a maker keeps in its trailer (a depth map, a second picture) is the
// file's own, like the images of a multi-picture file: not written again
// unless embedded images go apart. The image right after the trailer is not
// the file's.
TEST(WholeFiles, ImagesInsideAMakersTrailerAreTheFilesOwn)
{
    const Bytes trailer = MakerTrailer({{0x0a01, "Taken_At", Filler(13, 1)}, {0x0b40, "DualShot_1", Progressive()}});
    const Bytes photo = Concat({Camera(), trailer});
    TempFolder folder;
    // The last photo follows the trailer with no filler between, so a trailer measured too long
    // would swallow its start.
    WriteFileBytes(folder.Path("disk.img"), Concat({Filler(600, 2), photo, Baseline(), Filler(100, 3)}));
    struct Case {
        const char* what;
        bool whole;
        EmbeddedImages embedded;
        std::vector<Bytes> expected;
        std::vector<Bytes> apart;
        int filtered;
        // Empty when that image is written, whether in its place or apart; set only when it is
        // withheld.
        wxString reason;  // of the trailer's image
    };
    const Case cases[] = {
        {"without whole files", false, EmbeddedImages::Keep, {Camera(), Progressive(), Baseline()}, {}, 0, ""},
        {"whole files", true, EmbeddedImages::Keep, {photo, Baseline()}, {}, 1,
         "an image of the maker's trailer of file 1"},
        {"whole files, embedded skipped", true, EmbeddedImages::Skip, {photo, Baseline()}, {}, 1,
         "an image of the maker's trailer of file 1"},
        {"whole files, embedded apart", true, EmbeddedImages::Apart, {photo, Baseline()}, {Progressive()}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder out;
        ExtractionSettings settings;
        settings.wholeFiles = c.whole;
        settings.embedded = c.embedded;
        settings.reportPath = out.Path("report.xml");
        const RunResult r = RunOnFile(folder.Path("disk.img"), out.Path("out"), settings);
        EXPECT_EQ(Sizes(OutputsIn(out)), Sizes(c.expected));
        EXPECT_EQ(OutputsIn(out), c.expected);
        EXPECT_EQ(OutputsIn(out, "embedded/out"), c.apart);
        EXPECT_EQ(r.counters.filtered, c.filtered);
        EXPECT_TRUE(ValidDfxml(out.Path("report.xml")));
        // Three images are found in each case, even where only two come out under "out".
        ASSERT_EQ(r.records.size(), 3u);
        EXPECT_EQ(r.records[1].reason, c.reason);
        // Ownership is recorded even when the image is written apart; only without whole files
        // does it belong to no file.
        EXPECT_EQ(r.records[1].embeddedIn, c.whole ? 1 : 0);
        EXPECT_EQ(r.records[2].embeddedIn, 0);
    }
}

}  // namespace salvora
