// Evidence containers read as the media they hold: an Expert Witness set made
// by ewfacquire, in one segment or several, and a raw image split into parts,
// give the very files a run over the raw image gives, and the opened input
// names every file it is read from.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <wx/filename.h>

#include "EngineRun.h"
#include "EvidenceFiles.h"
#include "EwfInput.h"
#include "InputOpener.h"
#include "LogCapture.h"
#include "TempFolder.h"

namespace salvora {

namespace {

struct InputWatch : RecordingHooks {
    void InputFinished(const OpenedInput& input) override
    {
        ++finished;
        sourceFiles = input.sourceFiles;
        unreadable = input.unreadable;
        container = input.isEvidenceContainer;
    }
    int finished = 0;
    std::vector<wxString> sourceFiles;
    std::vector<MediaRange> unreadable;
    bool container = false;
};

struct Carved {
    ExtractionCounters counters;
    std::vector<std::string> names;
    std::vector<Bytes> files;
    InputWatch watch;
};

// One run over input, writing into a fresh subfolder of folder.
Carved Carve(const TempFolder& folder, const wxString& input, const wxString& subfolder)
{
    const wxString out = folder.MakeFolder(subfolder);
    ExtractionSettings settings;
    settings.inputPath = input;
    settings.outputPath = out + "/out.jpg";
    Carved carved;
    RunExtraction(settings, carved.counters, out + "/out", carved.watch);
    for (const std::string& name : folder.Files())
        if (name.rfind(subfolder.ToStdString() + "/", 0) == 0) {
            carved.names.push_back(name.substr(subfolder.length() + 1));
            carved.files.push_back(ReadFileBytes(folder.Path(name)));
        }
    return carved;
}

void ExpectSameCarving(const Carved& actual, const Carved& raw)
{
    ASSERT_FALSE(raw.files.empty());
    EXPECT_EQ(actual.counters.headersFound, raw.counters.headersFound);
    EXPECT_EQ(actual.counters.filesExtracted, raw.counters.filesExtracted);
    EXPECT_EQ(actual.counters.completeFiles, raw.counters.completeFiles);
    EXPECT_EQ(actual.counters.inputLength, raw.counters.inputLength);
    EXPECT_EQ(actual.names, raw.names);
    EXPECT_TRUE(actual.files == raw.files) << "the outputs differ from those of the raw image";
}

struct SetCase {
    const char* name;
    std::string segmentSize;  ///< ewfacquire -S; empty: its default, one segment here
    size_t segments;
};

void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

class ExpertWitnessSet : public ::testing::TestWithParam<SetCase> {
protected:
    void SetUp() override
    {
        if (EwfAcquirePath().empty())
            GTEST_SKIP() << "ewfacquire (ewf-tools) is not installed";
    }
};

TEST_P(ExpertWitnessSet, GivesTheFilesOfTheRawImage)
{
    const SetCase& c = GetParam();
    TempFolder folder;
    const EvidenceMedia media = MakeEvidenceMedia(2'600'000);
    const wxString raw = folder.Path("disk.raw");
    WriteFileBytes(raw, media.bytes);
    const std::vector<wxString> segments = MakeEvidenceSet(raw, folder.Path("disk"), c.segmentSize);
    ASSERT_EQ(segments.size(), c.segments);

    LogCapture log;
    const Carved fromRaw = Carve(folder, raw, "raw");
    const Carved fromSet = Carve(folder, segments[0], "set");
    EXPECT_EQ(log.AllErrors(), "");
    ExpectSameCarving(fromSet, fromRaw);

    EXPECT_EQ(fromSet.watch.finished, 1);
    EXPECT_TRUE(fromSet.watch.container);
    EXPECT_EQ(fromSet.watch.sourceFiles, segments);
    EXPECT_TRUE(fromSet.watch.unreadable.empty());
    EXPECT_FALSE(fromRaw.watch.container);
    EXPECT_EQ(fromRaw.watch.sourceFiles, std::vector<wxString>{raw});
}

INSTANTIATE_TEST_SUITE_P(Segments, ExpertWitnessSet,
                         ::testing::Values(SetCase{"OneSegment", "", 1}, SetCase{"ThreeSegments", "1MiB", 3}),
                         [](const auto& p) { return std::string(p.param.name); });

// The media of an opened set: read in order on this thread, or by two
// threads at once, each going backwards over its half in 64 KiB reads (the
// block the media's MD5 needs first comes last).
Bytes ReadInOrder(EwfInput& input)
{
    Bytes bytes(static_cast<size_t>(input.MediaSize()));
    for (int64_t at = 0; at < input.MediaSize(); at += 65536)
        EXPECT_GT(input.ReadAt(at, bytes.data() + at, 65536), 0) << at;
    return bytes;
}

Bytes ReadBackwardsOnTwoThreads(EwfInput& input)
{
    const int64_t size = input.MediaSize();
    Bytes bytes(static_cast<size_t>(size));
    std::atomic<int> failed{0};
    const auto backwards = [&](int64_t from, int64_t to) {
        for (int64_t start = (to - 1) / 65536 * 65536; start >= from; start -= 65536) {
            const int64_t want = std::min<int64_t>(65536, to - start);
            if (input.ReadAt(start, bytes.data() + start, static_cast<size_t>(want)) != want)
                ++failed;
        }
    };
    const int64_t half = size / 2 / 65536 * 65536;
    input.PrepareForThreads(2);
    std::thread second(backwards, half, size);
    std::thread first(backwards, 0, half);
    second.join();
    first.join();
    EXPECT_EQ(failed.load(), 0);
    // What the threads logged waits for this one.
    wxLog::FlushActive();
    return bytes;
}

// Two threads reading a set at once, out of order, get the media as one
// thread reading in order gets it, and the media's MD5 is still checked
// against the one the set stores, once: with the blocks read ahead held for
// the hash, and with none held (the thread that needs the next blocks
// decodes them itself). A set with a segment of another acquisition of the
// same size says so; the intact set says nothing.
TEST(ExpertWitnessThreads, ReadOutOfOrderGiveTheMediaAndCheckItsHash)
{
    if (EwfAcquirePath().empty())
        GTEST_SKIP() << "ewfacquire (ewf-tools) is not installed";
    TempFolder folder;
    const Bytes media = Filler(2'600'448, 1);
    WriteFileBytes(folder.Path("disk.raw"), media);
    WriteFileBytes(folder.Path("other.raw"), Filler(2'600'448, 99));
    const std::vector<wxString> segments = MakeEvidenceSet(folder.Path("disk.raw"), folder.Path("disk"), "1MiB");
    const std::vector<wxString> other = MakeEvidenceSet(folder.Path("other.raw"), folder.Path("other"), "1MiB");
    ASSERT_EQ(segments.size(), 3u);
    ASSERT_EQ(other.size(), 3u);
    for (const bool forged : {false, true}) {
        if (forged)
            WriteFileBytes(segments[1], ReadFileBytes(other[1]));
        Bytes inOrder;
        std::vector<wxString> said;
        {
            LogCapture log;
            EwfInput input;
            ASSERT_TRUE(input.Open(segments[0]));
            inOrder = ReadInOrder(input);
            said = log.Errors();
        }
        ASSERT_EQ(said.size(), forged ? 1u : 0u);
        if (forged)
            EXPECT_NE(said[0].Find("does not have the MD5 hash the evidence set stores"), wxNOT_FOUND) << said[0];
        else
            EXPECT_TRUE(inOrder == media);
        for (const int64_t held : {EwfInput::kHeldAheadPerThread, int64_t(0)}) {
            SCOPED_TRACE(testing::Message() << (forged ? "forged" : "intact") << ", held " << held);
            LogCapture log;
            EwfInput input(held);
            ASSERT_TRUE(input.Open(segments[0]));
            EXPECT_TRUE(ReadBackwardsOnTwoThreads(input) == inOrder);
            EXPECT_EQ(log.Errors(), said);
            EXPECT_TRUE(input.UnreadableRanges().empty());
        }
    }
}

// Parts cut at no sector boundary, the last one shorter, as split(1) makes them.
TEST(SplitRawImage, GivesTheFilesOfTheWholeImage)
{
    TempFolder folder;
    const EvidenceMedia media = MakeEvidenceMedia(2'600'000);
    const wxString raw = folder.Path("whole.raw");
    WriteFileBytes(raw, media.bytes);
    std::vector<wxString> parts;
    for (size_t at = 0, n = 1; at < media.bytes.size(); at += 1'000'003, ++n) {
        const size_t end = std::min(media.bytes.size(), at + 1'000'003);
        parts.push_back(folder.Path(wxString::Format("disk.%03d", static_cast<int>(n))));
        WriteFileBytes(parts.back(), Bytes(media.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                           media.bytes.begin() + static_cast<std::ptrdiff_t>(end)));
    }
    ASSERT_EQ(parts.size(), 3u);

    LogCapture log;
    const Carved fromRaw = Carve(folder, raw, "raw");
    const Carved fromParts = Carve(folder, parts[0], "parts");
    EXPECT_EQ(log.AllErrors(), "");
    ExpectSameCarving(fromParts, fromRaw);
    EXPECT_TRUE(fromParts.watch.container);
    EXPECT_EQ(fromParts.watch.sourceFiles, parts);
    EXPECT_TRUE(fromParts.watch.unreadable.empty());
}

// A lone ".001" and a ".E01" that is plain data are plain files: the same
// run as under any other name (the second with a warning).
TEST(EvidenceNames, WithoutTheirFormatArePlainFiles)
{
    TempFolder folder;
    const EvidenceMedia media = MakeEvidenceMedia(400'000);
    WriteFileBytes(folder.Path("plain.raw"), media.bytes);
    WriteFileBytes(folder.Path("alone.001"), media.bytes);
    WriteFileBytes(folder.Path("fake.E01"), media.bytes);

    LogCapture log;
    const Carved plain = Carve(folder, folder.Path("plain.raw"), "plain");
    const Carved alone = Carve(folder, folder.Path("alone.001"), "alone");
    EXPECT_TRUE(log.records.empty()) << log.AllErrors();
    const Carved fake = Carve(folder, folder.Path("fake.E01"), "fake");
    ExpectSameCarving(alone, plain);
    ExpectSameCarving(fake, plain);
    EXPECT_FALSE(alone.watch.container);
    EXPECT_FALSE(fake.watch.container);
    EXPECT_EQ(log.AllErrors(), "");
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].Find("not one (no EWF signature); scanned as a plain file"), wxNOT_FOUND);
    EXPECT_NE(log.Messages()[0].Find(folder.Path("fake.E01")), wxNOT_FOUND);
}

}  // namespace

}  // namespace salvora
