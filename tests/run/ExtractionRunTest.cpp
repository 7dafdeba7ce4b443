/*
 * Runs whole extractions over inputs made of known images with filler between them, and compares
 * the output files, summary, counters, progress and logged errors with what was put in. Most tests
 * write the input into a temporary folder and go through RunOnFile. Those that need failing reads,
 * a cancel or a record of the hooks call RunExtractionOn with a source held in memory. The
 * fixtures are loaded once and shared, and OutputsOf reads back what a run wrote, so that results
 * can be compared byte for byte.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "EngineRun.h"
#include "ImageExtractor.h"
#include "LogCapture.h"
#include "TempFolder.h"

namespace salvora {

namespace {

// The JPEG markers for the end of an image and for a baseline frame header.
const uint8_t kEndOfImage[] = {0xFF, 0xD9};
const uint8_t kStartOfFrame[] = {0xFF, 0xC0};

// Each fixture is read at its first use and kept until the program ends. Tests share it through a
// const reference, so a changed variant has to start from a copy.
const Bytes& Baseline() { static const Bytes b = FixtureBytes("baseline.jpg"); return b; }
const Bytes& Progressive() { static const Bytes b = FixtureBytes("progressive.jpg"); return b; }
const Bytes& Restart() { static const Bytes b = FixtureBytes("restart.jpg"); return b; }
const Bytes& Exif() { static const Bytes b = FixtureBytes("exif_thumbnail.jpg"); return b; }
const Bytes& Thumbnail()
{
    // The EXIF fixture carries a JFIF thumbnail at offset 224.
    static const Bytes t = [] {
        // The thumbnail runs from offset 224 through the first end-of-image marker after it. The
        // search stops at the marker's first byte, so 2 is added to take the marker in.
        const Bytes& e = Exif();
        const auto end = std::search(e.begin() + 224, e.end(), std::begin(kEndOfImage), std::end(kEndOfImage));
        return Bytes(e.begin() + 224, end + 2);
    }();
    return t;
}

// A complete image whose frame header names a precision of 0: the walk
// reaches its end, but it does not decode.
Bytes Undecodable()
{
    // A copy, so that the shared fixture stays whole.
    Bytes b = Baseline();
    // A frame header is two bytes of marker, two of length and then the precision, which puts the
    // precision at offset 4 from the marker.
    const auto sof = std::search(b.begin(), b.end(), std::begin(kStartOfFrame), std::end(kStartOfFrame));
    *(sof + 4) = 0;
    return b;
}

// A larger picture made here, for images that span many segments.
Bytes LargeJpeg()
{
    wxImage image(300, 240);
    // A fixed seed gives the same pixels on each run.
    unsigned seed = 1;
    unsigned char* rgb = image.GetData();
    for (int i = 0; i < 300 * 240 * 3; ++i) {
        seed = seed * 1103515245u + 12345u;
        // i / 3 % 300 is the pixel's column, which adds 0 to 149, and the top byte of the seed
        // adds noise of 0 to 85. The sum is at most 234 and fits a byte. Noise compresses badly,
        // which together with the high quality keeps the file large.
        rgb[i] = static_cast<unsigned char>((i / 3 % 300) / 2 + (seed >> 24) / 3);
    }
    image.SetOption(wxIMAGE_OPTION_QUALITY, 95);
    wxMemoryOutputStream stream;
    // Needs the JPEG handler of wxImage to be registered beforehand. EXPECT is used because ASSERT
    // returns without a value and cannot stand in a function that returns bytes.
    EXPECT_TRUE(image.SaveFile(stream, wxBITMAP_TYPE_JPEG));
    Bytes bytes(stream.GetSize());
    stream.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// Contents come in the order in which Files lists the names, and tests compare them as a sequence.
// The prefix keeps an input in the same folder out of the result, provided its name does not start
// the same way.
std::vector<Bytes> OutputsOf(const TempFolder& folder, const wxString& prefix = "out")
{
    std::vector<Bytes> outputs;
    for (const std::string& name : folder.Files())
        if (wxString::FromUTF8(name).StartsWith(prefix))
            outputs.push_back(ReadFileBytes(folder.Path(name)));
    return outputs;
}

// The exact text a run returns: headers found, files written, and how many of those images are
// complete. The three numbers differ when headers are skipped, images dropped or images cut short.
wxString Summary(int headers, int files, int complete)
{
    return wxString::Format("Found %d Headers.\nExtracted %d files.\nFound %d complete image files.",
                            headers, files, complete);
}

}  // namespace

TEST(ExtractionRun, PlainContainerGivesEveryImageByteExact)
{
    // The input has a folder of its own, so each case's output folder holds nothing but outputs
    // and its first name must be number 1.
    TempFolder folder;
    const Bytes container = Concat({Filler(4000, 1), Baseline(), Filler(333, 2), Progressive(),
                                    Bytes(8192, 0), Restart(), Filler(17, 3), Exif(), Filler(1000, 4)});
    WriteFileBytes(folder.Path("disk.img"), container);

    // With JFIF asked for, the EXIF image is passed over but the thumbnail inside it is still
    // found. With EXIF asked for, only the outer image counts.
    struct Case { HeaderType type; std::vector<Bytes> expected; };
    const Case cases[] = {
        // The thumbnail inside the EXIF image is found again as an image of its own.
        {HeaderType::Any, {Baseline(), Progressive(), Restart(), Exif(), Thumbnail()}},
        {HeaderType::JFIF, {Baseline(), Progressive(), Restart(), Thumbnail()}},
        {HeaderType::EXIF, {Exif()}},
    };
    for (const Case& c : cases) {
        TempFolder out;
        ExtractionSettings settings;
        settings.headerType = c.type;
        const RunResult r = RunOnFile(folder.Path("disk.img"), out.Path("out"), settings);
        // Every header of the wanted type gives one file, and each is complete, so a single number
        // fills all three places.
        const int n = static_cast<int>(c.expected.size());
        EXPECT_EQ(r.summary, Summary(n, n, n)) << static_cast<int>(c.type);
        // Sizes are compared first because their mismatch is short to read; the bytes on the next
        // line decide.
        EXPECT_EQ(Sizes(OutputsOf(out)), Sizes(c.expected)) << static_cast<int>(c.type);
        EXPECT_EQ(OutputsOf(out), c.expected) << static_cast<int>(c.type);
        EXPECT_EQ(out.Files().front(), "out00001.jpg");
        EXPECT_EQ(r.counters.inputLength, static_cast<int64_t>(container.size()));
    }
}

TEST(ExtractionRun, ProgressIsReportedAtTheDocumentedPoints)
{
    TempFolder folder;
    // The search moves on in steps of 4092 bytes: the first one looks at 0 and 4092 and finds the
    // header at 5000, the second one starts at 5001 and goes on at 5001 + 4092 = 9093.
    WriteFileBytes(folder.Path("in"), Concat({Filler(5000, 9), Baseline(), Filler(3000, 10)}));
    const RunResult r = RunOnFile(folder.Path("in"), folder.Path("out"), ExtractionSettings());
    // Before the search, each search block, before the extraction; then the
    // search resumes one byte after the header and meets the short last block.
    EXPECT_EQ(r.progress, (std::vector<int64_t>{0, 0, 4092, 5000, 5001, 5001, 9093}));
}

TEST(ExtractionRun, ImageStartedComesOnceTheOutputIsOpen)
{
    TempFolder folder;
    const Bytes input = Concat({Filler(100, 1), Baseline(), Filler(100, 2), Progressive()});
    // Offset of the second image: 100 bytes of filler, the first image and 100 more bytes.
    const int64_t second = 200 + static_cast<int64_t>(Baseline().size());
    folder.MakeFolder("out00002.jpg");  // the second output cannot be made: no start for it
    MemorySource source(input);
    ExtractionSettings settings;
    ExtractionCounters counters;
    RecordingHooks hooks;
    LogCapture log;
    RunExtractionOn(source, static_cast<int64_t>(input.size()), FileIdentity(), settings, counters,
                    folder.Path("out"), hooks);
    EXPECT_EQ(log.AllErrors(), "Error - Failed to open file:\n" + folder.Path("out00002.jpg") + "\n");
    // The second image has no start because its output could not be opened, yet its end is still
    // reported. Code that pairs the two calls must allow for an end without a start.
    EXPECT_EQ(hooks.images, (std::vector<wxString>{"started 100 " + folder.Path("out00001.jpg"), "done 100",
                                                   wxString::Format("done %lld", static_cast<long long>(second))}));
}

TEST(ExtractionRun, CompleteOnlyKeepsDecodableCompleteImagesWithoutHoles)
{
    TempFolder folder;
    // The first 600 bytes of an image: it has a header but no end. It stands last in the input, so
    // nothing follows that could be taken for the rest of it.
    const Bytes cut(Progressive().begin(), Progressive().begin() + 600);
    WriteFileBytes(folder.Path("in"), Concat({Filler(100, 1), Undecodable(), Filler(100, 2), Baseline(),
                                              Filler(100, 3), Restart(), Filler(50, 4), cut}));
    ExtractionSettings settings;
    settings.completeOnly = true;
    const RunResult r = RunOnFile(folder.Path("in"), folder.Path("out"), settings);
    // Four headers are found and two images kept: the first does not decode and the last is not
    // complete.
    EXPECT_EQ(r.summary, Summary(4, 2, 2));
    // The dropped first image used up no number; the first one kept is still number 1.
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"in", "out00001.jpg", "out00002.jpg"}));
    EXPECT_EQ(Sizes(OutputsOf(folder)), Sizes((std::vector<Bytes>{Baseline(), Restart()})));
        EXPECT_EQ(OutputsOf(folder), (std::vector<Bytes>{Baseline(), Restart()}));

    // Without complete-only every image is kept; only the count of complete ones differs.
    TempFolder all;
    settings.completeOnly = false;
    const RunResult k = RunOnFile(folder.Path("in"), all.Path("out"), settings);
    // Three count as complete, since without complete-only the image that does not decode is
    // judged only by reaching its end marker.
    EXPECT_EQ(k.summary, Summary(4, 4, 3));
    EXPECT_EQ(Sizes(OutputsOf(all)), Sizes((std::vector<Bytes>{Undecodable(), Baseline(), Restart(), cut})));
        EXPECT_EQ(OutputsOf(all), (std::vector<Bytes>{Undecodable(), Baseline(), Restart(), cut}));
}

// FF fill bytes before a marker (here before a quantisation table and before
// the end of image) are part of a valid image: found whole, complete and
// kept under complete-only, without running on into the next image.
TEST(ExtractionRun, FillBytesBeforeMarkersKeepTheImageWhole)
{
    TempFolder folder;
    const Bytes beforeTable = WithFill(Baseline(), {0xFF, 0xDB}, 4);
    const Bytes beforeEnd = WithFill(Progressive(), {0xFF, 0xD9}, 2);
    // The two padded images touch, with no filler between them, so reading past the end of the
    // first would put bytes of the second into its output.
    WriteFileBytes(folder.Path("in"), Concat({Filler(100, 1), beforeTable, beforeEnd, Filler(100, 2), Restart()}));
    // Complete-only must change nothing here, as all three images are whole.
    for (bool completeOnly : {false, true}) {
        SCOPED_TRACE(completeOnly ? "complete-only" : "plain");
        TempFolder out;
        ExtractionSettings settings;
        settings.completeOnly = completeOnly;
        const RunResult r = RunOnFile(folder.Path("in"), out.Path("out"), settings);
        EXPECT_EQ(r.summary, Summary(3, 3, 3));
        EXPECT_EQ(OutputsOf(out), (std::vector<Bytes>{beforeTable, beforeEnd, Restart()}));
    }
}

TEST(ExtractionRun, LargeImageUnderCompleteOnlyIsJudgedFromItsFile)
{
    TempFolder folder;
    // Large enough to span several segments, unlike a small fixture; the output must still match
    // to the byte when complete-only has to judge it.
    const Bytes big = LargeJpeg();
    WriteFileBytes(folder.Path("in"), Concat({Filler(10, 1), big, Filler(10, 2)}));
    ExtractionSettings settings;
    settings.completeOnly = true;
    const RunResult r = RunOnFile(folder.Path("in"), folder.Path("out"), settings);
    EXPECT_EQ(r.summary, Summary(1, 1, 1));
    EXPECT_EQ(Sizes(OutputsOf(folder)), Sizes(std::vector<Bytes>{big}));
        EXPECT_EQ(OutputsOf(folder), std::vector<Bytes>{big});
}

TEST(ExtractionRun, HeaderSkipping)
{
    TempFolder folder;
    const std::vector<Bytes> images = {Baseline(), Progressive(), Restart(), Baseline()};
    WriteFileBytes(folder.Path("in"), Concat({Filler(10, 1), images[0], Filler(10, 2), images[1], Filler(10, 3),
                                              images[2], Filler(10, 4), images[3], Filler(10, 5)}));
    struct Case { bool first, everySecond; std::vector<Bytes> kept; };
    // Every second header is counted from the first one of the input, whether that was skipped or
    // not. With both switches on, header 1 goes as the first and 2 and 4 as the second ones,
    // leaving only 3. Counting from the first one kept would leave 2 and 4 instead.
    const Case cases[] = {
        {true, false, {images[1], images[2], images[3]}},
        {false, true, {images[0], images[2]}},
        {true, true, {images[2]}},
    };
    for (const Case& c : cases) {
        TempFolder out;
        ExtractionSettings settings;
        settings.skipFirstHeader = c.first;
        settings.skipEverySecondHeader = c.everySecond;
        const RunResult r = RunOnFile(folder.Path("in"), out.Path("out"), settings);
        const int n = static_cast<int>(c.kept.size());
        // Skipped headers are counted as found but take no output number.
        EXPECT_EQ(r.summary, Summary(4, n, n));
        EXPECT_EQ(Sizes(OutputsOf(out)), Sizes(c.kept));
        EXPECT_EQ(OutputsOf(out), c.kept);
        EXPECT_EQ(out.Files().front(), "out00001.jpg");
    }
}

TEST(ExtractionRun, SegmentedPagesForwardsAndInReverse)
{
    // Database-like pages of 8192 bytes: 8040 bytes of data and a 152-byte
    // trailer, so a segment of 8192 with a gap of 152. The image starts a
    // page's data and continues in the following pages (or, stored in
    // reverse, in the preceding ones).
    const Bytes image = LargeJpeg();
    // Ensures that the image crosses at least three page borders, so that both the gap and the
    // direction matter.
    ASSERT_GT(image.size(), 8040u * 3);
    const size_t pages = image.size() / 8040 + 1;
    for (bool reverse : {false, true}) {
        // In reverse the image starts high and grows downwards. Its last piece lands at (pages + 1
        // - (pages - 1)) * 8192 + 100 = 2 * 8192 + 100, still inside the file.
        const size_t start = reverse ? (pages + 1) * 8192 + 100 : 8192 + 100;
        Bytes file = Filler(start + (pages + 2) * 8192, 11);
        // Copies the image in pieces of 8040 bytes, one to a page. Forwards, piece 0 goes to 8292
        // and piece 1, image bytes 8040 to 16079, to 16484. The 152 bytes between pieces stay
        // filler, and the last piece may be shorter.
        for (size_t p = 0; p * 8040 < image.size(); ++p) {
            const size_t at = reverse ? start - p * 8192 : start + p * 8192;
            const size_t n = std::min<size_t>(8040, image.size() - p * 8040);
            std::copy(image.begin() + static_cast<long>(p * 8040), image.begin() + static_cast<long>(p * 8040 + n),
                      file.begin() + static_cast<long>(at));
        }
        TempFolder folder;
        WriteFileBytes(folder.Path("pages.db"), file);
        ExtractionSettings settings;
        settings.segmented = true;
        settings.segmentSize = 8192;
        settings.gapSize = 152;
        settings.reverseOrder = reverse;
        const RunResult r = RunOnFile(folder.Path("pages.db"), folder.Path("out"), settings);
        EXPECT_EQ(r.summary, Summary(1, 1, 1)) << "reverse " << reverse;
        EXPECT_EQ(Sizes(OutputsOf(folder)), Sizes(std::vector<Bytes>{image})) << "reverse " << reverse;
        EXPECT_EQ(OutputsOf(folder), std::vector<Bytes>{image}) << "reverse " << reverse;

        // Without `segmented` the same segment fields change nothing.
        TempFolder plain1, plain2;
        // The two plain runs differ in segment size, gap and direction. They are compared only
        // with each other, because a plain read of an image scattered over pages does not give the
        // image back.
        settings.segmented = false;
        RunOnFile(folder.Path("pages.db"), plain1.Path("out"), settings);
        settings.segmentSize = 100;
        settings.gapSize = 7;
        settings.reverseOrder = !reverse;
        RunOnFile(folder.Path("pages.db"), plain2.Path("out"), settings);
        EXPECT_EQ(Sizes(OutputsOf(plain1)), Sizes(OutputsOf(plain2)));
        EXPECT_EQ(OutputsOf(plain1), OutputsOf(plain2));
    }
}

TEST(ExtractionRun, InputBeyondFourGiB)
{
    TempFolder folder;
    const wxString path = folder.Path("sparse.img");
    // The cast comes before the shift, since 4 << 30 does not fit an int. The image lies at
    // 4294979641, beyond what a 32-bit offset can reach.
    const int64_t at = (int64_t(4) << 30) + 12345;
    {
        const int fd = ::open(path.fn_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Writing far past the end leaves a hole that reads as zeros, so on a file system with
        // sparse files the input takes little space.
        ASSERT_EQ(::pwrite(fd, Baseline().data(), Baseline().size(), at), static_cast<ssize_t>(Baseline().size()));
        // Lengthens the file by 999 bytes after the image, so that the image does not end with the
        // input.
        ASSERT_EQ(::ftruncate(fd, at + static_cast<int64_t>(Baseline().size()) + 999), 0);
        ::close(fd);
    }
    const RunResult r = RunOnFile(path, folder.Path("out"), ExtractionSettings());
    EXPECT_EQ(r.summary, Summary(1, 1, 1));
    EXPECT_EQ(r.counters.inputLength, at + static_cast<int64_t>(Baseline().size()) + 999);
    EXPECT_EQ(ReadFileBytes(folder.Path("out00001.jpg")), Baseline());
    ASSERT_GE(r.progress.size(), 2u);
    EXPECT_EQ(r.progress[r.progress.size() - 3], at);  // reported before the extraction
}

TEST(ExtractionRun, OutputFileThatIsTheInputIsNeverWritten)
{
    TempFolder folder;
    const Bytes input = Concat({Baseline(), Filler(100, 1), Progressive()});
    // The input itself carries the name that the first output of the base "out" would get.
    WriteFileBytes(folder.Path("out00001.jpg"), input);
    ASSERT_EQ(::symlink(folder.Path("out00001.jpg").fn_str(), folder.Path("link00002.jpg").fn_str()), 0);
    struct Case { wxString base; wxString name; };
    // In the second case the names differ and only the link leads to the input, so comparing names
    // would not be enough to protect it.
    const Case cases[] = {
        {folder.Path("out"), folder.Path("out00001.jpg")},  // the first output name is the input
        {folder.Path("link"), folder.Path("link00002.jpg")},  // the second reaches it through a link
    };
    for (const Case& c : cases) {
        LogCapture log;
        const RunResult r = RunOnFile(folder.Path("out00001.jpg"), c.base, ExtractionSettings());
        // Exactly one error is expected: the number is passed over and the run goes on to its
        // summary.
        EXPECT_EQ(log.AllErrors(),
                  "Error - The output file is the input file and will not be overwritten; its number is "
                  "skipped:\n" + c.name + "\n");
        EXPECT_EQ(ReadFileBytes(folder.Path("out00001.jpg")), input);
        EXPECT_FALSE(r.summary.empty());
    }
}

TEST(ExtractionRun, InputsThatCannotBeScanned)
{
    TempFolder folder;
    // Opening a FIFO to read waits until someone opens it to write, so a run that simply opened it
    // would hang here.
    ASSERT_EQ(::mkfifo(folder.Path("fifo").fn_str(), 0600), 0);
    wxMkdir(folder.Path("folder"));
    WriteFileBytes(folder.Path("in"), Baseline());
    struct Case { wxString input; ExtractionSettings settings; wxString error; };
    ExtractionSettings zeroSegment;
    zeroSegment.segmented = true;
    zeroSegment.segmentSize = 0;
    ExtractionSettings gapTooLarge;
    gapTooLarge.segmented = true;
    // Equal to the default gap of 152, so a segment would hold no data at all. This is the largest
    // size that must still be refused.
    gapTooLarge.segmentSize = 152;
    const Case cases[] = {
        {folder.Path("missing"), ExtractionSettings(), "Error - File not found:\n" + folder.Path("missing")},
        {folder.Path("folder"), ExtractionSettings(), "Error - File not found:\n" + folder.Path("folder")},
        {folder.Path("fifo"), ExtractionSettings(), "Error - Not a file or disk that can be scanned:\n" + folder.Path("fifo")},
        {folder.Path("in"), zeroSegment, "Error - Segment size (0) must be larger than gap size (152)."},
        {folder.Path("in"), gapTooLarge, "Error - Segment size (152) must be larger than gap size (152)."},
    };
    for (const Case& c : cases) {
        TempFolder out;
        LogCapture log;
        const RunResult r = RunOnFile(c.input, out.Path("out"), c.settings);
        // An empty summary marks a run that did not take place; a run that finds nothing returns a
        // summary full of zeros.
        EXPECT_EQ(r.summary, "");
        EXPECT_EQ(log.AllErrors(), c.error + "\n");
        EXPECT_TRUE(out.Files().empty());
    }
}

TEST(ExtractionRun, ReadErrorInsideAnImageEndsIt)
{
    TempFolder folder;
    const Bytes input = Concat({Filler(100, 1), Progressive(), Filler(100, 2), Baseline()});
    // Reads fail from offset 600 on, which is 500 bytes into the image that starts at 100.
    MemorySource damaged(input, 100 + 500);
    ExtractionSettings settings;
    ExtractionCounters counters;
    RecordingHooks hooks;
    const wxString summary = RunExtractionOn(damaged, static_cast<int64_t>(input.size()), FileIdentity(), settings,
                                             counters, folder.Path("out"), hooks);
    // The damaged image is kept but not counted as complete, and the image behind the damage is
    // not found.
    EXPECT_EQ(summary, Summary(1, 1, 0));
    EXPECT_EQ(ReadFileBytes(folder.Path("out00001.jpg")), Bytes(Progressive().begin(), Progressive().begin() + 500));
}

TEST(ExtractionRun, CancelFinishesTheCurrentImageAndSummarises)
{
    TempFolder folder;
    // The long filler puts the second image many search blocks away, so the cancel takes effect
    // before its header is reached.
    const Bytes input = Concat({Baseline(), Filler(50000, 1), Progressive()});
    MemorySource source(input);
    ExtractionSettings settings;
    ExtractionCounters counters;
    RecordingHooks hooks;
    hooks.cancelAfter = 3;  // before search, before extraction, before the next search, then a block
    const wxString summary = RunExtractionOn(source, static_cast<int64_t>(input.size()), FileIdentity(), settings,
                                             counters, folder.Path("out"), hooks);
    // A cancelled run still returns a normal summary of what was done up to then.
    EXPECT_EQ(summary, Summary(1, 1, 1));
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"out00001.jpg"});
}

TEST(ExtractionRun, EmptyAndHeaderlessInputs)
{
    // Both runs can share one output base because neither writes a file.
    TempFolder folder;
    WriteFileBytes(folder.Path("empty"), Bytes());
    WriteFileBytes(folder.Path("noise"), Filler(100000, 5));
    for (const char* name : {"empty", "noise"}) {
        const RunResult r = RunOnFile(folder.Path(name), folder.Path("out"), ExtractionSettings());
        EXPECT_EQ(r.summary, Summary(0, 0, 0)) << name;
    }
    // An empty input reports no progress at all, not even the position 0 before the search.
    EXPECT_TRUE(RunOnFile(folder.Path("empty"), folder.Path("out"), ExtractionSettings()).progress.empty());
}

TEST(ExtractionRun, InputIsNeverChanged)
{
    TempFolder folder;
    const Bytes input = Concat({Filler(100, 1), Exif(), Filler(100, 2), Baseline()});
    WriteFileBytes(folder.Path("in"), input);
    // Taken before the chmod, which changes the mode but not the modification time compared below.
    struct stat before;
    ASSERT_EQ(::stat(folder.Path("in").fn_str(), &before), 0);
    ::chmod(folder.Path("in").fn_str(), 0444);
    ExtractionSettings settings;
    settings.completeOnly = true;
    RunOnFile(folder.Path("in"), folder.Path("out"), settings);
    // The second run repeats the check on the segmented and reverse path, with the default sizes
    // and its own output base.
    settings.segmented = true;
    settings.reverseOrder = true;
    RunOnFile(folder.Path("in"), folder.Path("seg"), settings);
    struct stat after;
    ASSERT_EQ(::stat(folder.Path("in").fn_str(), &after), 0);
    EXPECT_EQ(ReadFileBytes(folder.Path("in")), input);
    // Only the modification time is compared, to the nanosecond; plain reading may move the access
    // time.
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

TEST(ExtractionRun, OutputNames)
{
    // The number is padded to at least five digits and not cut when it needs more: 123456 keeps
    // all six. It follows the base directly, with no separator.
    EXPECT_EQ(OutputName("/data/pictures", 1), "/data/pictures00001.jpg");
    EXPECT_EQ(OutputName("/data/pictures", 99999), "/data/pictures99999.jpg");
    EXPECT_EQ(OutputName("/data/pictures", 123456), "/data/pictures123456.jpg");
}

}  // namespace salvora

namespace salvora {

namespace {

// A source that fails a read as a whole, the first byte readable or not: any
// read longer than maxRead, and any read that touches the bad range (as a
// file system does that fails a whole request over one bad block).
class WholeReadFailures : public InputSource {
public:
    // A bad range of length 0 means that no stretch is bad, and a maxRead of SIZE_MAX that no read
    // is too long.
    WholeReadFailures(Bytes data_, size_t maxRead_, MediaRange bad_)
        : data(std::move(data_)), maxRead(maxRead_), bad(bad_) {}
    // Returns the number of bytes read, 0 at or past the end, and -1 for a failure. A failed read
    // does not say where the trouble lies; the caller has to find that out with smaller reads.
    int64_t ReadAt(int64_t offset, void* buffer, size_t n) override
    {
        const int64_t size = static_cast<int64_t>(data.size());
        // The length is checked as requested, before it is cut at the end of the input, so a long
        // read near the end fails too.
        if (offset < 0 || n > maxRead)
            return -1;
        const int64_t end = std::min(size, offset + static_cast<int64_t>(n));
        // Both ranges leave out their end. With a bad range of 4096 bytes at 1000, a read of 0 to
        // 1000 succeeds and one byte more fails; a read that starts at 5096 succeeds again.
        if (bad.length > 0 && offset < bad.offset + bad.length && end > bad.offset)
            return -1;
        if (offset >= end)
            return 0;
        std::memcpy(buffer, data.data() + offset, static_cast<size_t>(end - offset));
        return end - offset;
    }
    Bytes data;
    size_t maxRead;
    MediaRange bad;
};

}  // namespace

TEST(ExtractionRun, ReadFailedAsAWholeIsNarrowedDownNotTakenForTheEnd)
{
    // Four images lie in long filler. The bad stretch begins about 20000 bytes into the filler of
    // 70000, so it touches no image and all four must come out whole.
    const Bytes input = Concat({Filler(5000, 1), Baseline(), Filler(60000, 2), Restart(), Filler(70000, 3),
                                Progressive(), Filler(9000, 4), Baseline(), Filler(3000, 5)});
    // Sector-aligned, inside the filler after the second image.
    const int64_t badAt = (5000 + static_cast<int64_t>(Baseline().size()) + 60000 +
                           static_cast<int64_t>(Restart().size()) + 20000) / 512 * 512;
    struct Case {
        const char* what;
        size_t maxRead;
        MediaRange bad;
        std::vector<MediaRange> unreadable;
    };
    // The first two cases limit only the length, so smaller reads get everything and no range may
    // be reported. The other two must report exactly the 4096 bad bytes, neither rounded up to a
    // larger read nor split into pieces.
    const Case cases[] = {
        {"reads longer than 64 KiB fail", 64u << 10, {}, {}},
        {"reads longer than 3000 bytes fail", 3000, {}, {}},
        {"reads touching a bad stretch fail", SIZE_MAX, {badAt, 4096}, {{badAt, 4096}}},
        {"both", 100000, {badAt, 4096}, {{badAt, 4096}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        LogCapture log;
        WholeReadFailures source(input, c.maxRead, c.bad);
        ExtractionSettings settings;
        // Only a name in the settings; the bytes come from the source and no such file is made.
        settings.inputPath = "disk.img";
        ExtractionCounters counters;
        RecordingHooks hooks;
        std::vector<MediaRange> unreadable;
        const wxString summary = RunExtractionOn(source, static_cast<int64_t>(input.size()), FileIdentity(),
                                                 settings, counters, folder.Path("out"), hooks, nullptr, {},
                                                 &unreadable);
        EXPECT_EQ(summary, Summary(4, 4, 4));
        // Reaching the full length shows that a failed read was not taken for the end of the
        // input.
        EXPECT_EQ(counters.positionReached, static_cast<int64_t>(input.size()));
        EXPECT_EQ(ReadFileBytes(folder.Path("out00001.jpg")), Baseline());
        EXPECT_EQ(ReadFileBytes(folder.Path("out00002.jpg")), Restart());
        EXPECT_EQ(ReadFileBytes(folder.Path("out00003.jpg")), Progressive());
        EXPECT_EQ(ReadFileBytes(folder.Path("out00004.jpg")), Baseline());
        EXPECT_EQ(unreadable, c.unreadable);
        // Long reads that fail but succeed in smaller pieces are no error for the user, so nothing
        // may be logged. A stretch that stays unreadable is named with its offset and length.
        if (c.unreadable.empty())
            EXPECT_EQ(log.AllErrors(), "");
        else
            EXPECT_TRUE(log.AllErrors().StartsWith(wxString::Format(
                "Error - Input at offset %lld (4096 bytes) cannot be read", static_cast<long long>(badAt))))
                << log.AllErrors();
    }
}

}  // namespace salvora
