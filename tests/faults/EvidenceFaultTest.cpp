// Damaged evidence containers: a segment missing, cut short, failing its
// checksum or taken from another image; a set given by a later segment; a
// split image with a part missing or short. Each damage is named once in a
// clear message, the readable media is still carved (every image outside the
// damage comes out whole), the lost stretches are listed, and no segment is
// ever written, not even through an output name that is one of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <unistd.h>
#include <wx/filename.h>

#include "EvidenceFiles.h"
#include "FaultSupport.h"
#include "InputOpener.h"
#include "WxPrint.h"

namespace salvora {

namespace {

struct InputWatch : RecordingHooks {
    void InputFinished(const OpenedInput& input) override { unreadable = input.unreadable; }
    std::vector<MediaRange> unreadable;
};

struct Outcome {
    wxString summary;
    ExtractionCounters counters;
    std::vector<MediaRange> unreadable;
    std::vector<wxString> errors;
    std::vector<wxString> messages;
    std::vector<Bytes> outputs;
};

// A run on threads (more than one) writes into a folder of its own.
Outcome Carve(const TempFolder& folder, const wxString& input, int threads = 1)
{
    const std::string sub = threads == 1 ? "out" : "out-t" + std::to_string(threads);
    const wxString out = folder.MakeFolder(sub);
    ExtractionSettings settings;
    settings.inputPath = input;
    settings.outputPath = out + "/out.jpg";
    settings.threads = threads;
    InputWatch watch;
    Outcome outcome;
    LogCapture log;
    outcome.summary = RunExtraction(settings, outcome.counters, out + "/out", watch);
    outcome.unreadable = watch.unreadable;
    outcome.errors = log.Errors();
    outcome.messages = log.Messages();
    for (const wxString& name : OutputNames(folder, sub + "/out"))
        outcome.outputs.push_back(ReadFileBytes(folder.Path(name)));
    return outcome;
}

// The same set carved on two threads: each damage said once with the same
// words as on one thread (their order may differ: a stretch is said by the
// thread that meets it first), the same stretches listed, the same outputs
// and summary, and no word of a run on one thread.
void ExpectSameOnTwoThreads(const TempFolder& folder, const wxString& input, const Outcome& one)
{
    SCOPED_TRACE("two threads");
    const Outcome two = Carve(folder, input, 2);
    EXPECT_EQ(two.summary, one.summary);
    std::vector<wxString> oneErrors = one.errors, twoErrors = two.errors;
    std::sort(oneErrors.begin(), oneErrors.end());
    std::sort(twoErrors.begin(), twoErrors.end());
    EXPECT_EQ(twoErrors, oneErrors);
    EXPECT_TRUE(two.unreadable == one.unreadable);
    EXPECT_TRUE(two.outputs == one.outputs);
    EXPECT_EQ(two.messages, one.messages);
}

// Every image of the media that the damage does not touch is among the
// outputs, byte for byte.
void ExpectReadablePartsCarved(const EvidenceMedia& media, const Outcome& outcome)
{
    const std::vector<Bytes> expected = ImagesOutside(media, outcome.unreadable);
    ASSERT_GE(expected.size(), 3u) << "the damage should leave images to carve";
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NE(std::find(outcome.outputs.begin(), outcome.outputs.end(), expected[i]), outcome.outputs.end())
            << "image " << i << " outside the damage was not carved whole";
}

std::string Joined(const std::vector<wxString>& errors)
{
    std::string text;
    for (const wxString& error : errors)
        text += error.ToStdString() + "\n";
    return text;
}

// Substrings one error must hold, and how often any error may name the file.
void ExpectNamedOnce(const std::vector<wxString>& errors, const std::vector<std::string>& words, const wxString& file)
{
    bool found = false;
    for (const wxString& error : errors) {
        bool all = error.EndsWith("\n" + file);
        for (const std::string& word : words)
            all = all && error.Find(wxString::FromUTF8(word)) != wxNOT_FOUND;
        found = found || all;
    }
    EXPECT_TRUE(found) << "no error names " << file << " as expected; errors:\n" << Joined(errors);
}

void Flip(const wxString& path, int64_t offset)
{
    Bytes bytes = ReadFileBytes(path);
    bytes.at(static_cast<size_t>(offset)) ^= 0xFF;
    WriteFileBytes(path, bytes);
}

// --- Expert Witness sets ------------------------------------------------------

using DamagedSet = EvidenceSetTest;

struct SetDamage {
    const char* name;
    std::function<void(const TempFolder&, const std::vector<wxString>&)> damage;
    std::vector<std::string> words;  ///< in the error that names the blamed segment
    int blamed;                      ///< index of the segment named
    bool lostToTheEnd;               ///< the media from the damage on is lost
};
void PrintTo(const SetDamage& c, std::ostream* os) { *os << c.name; }

class SetDamageTest : public DamagedSet, public ::testing::WithParamInterface<SetDamage> {};

TEST_P(SetDamageTest, NamesTheSegmentAndCarvesTheRest)
{
    const SetDamage& c = GetParam();
    c.damage(folder, segments);
    std::vector<FileState> before;
    for (const wxString& segment : segments)
        before.push_back(StateOf(segment));

    const Outcome outcome = Carve(folder, segments[0]);
    ASSERT_FALSE(outcome.summary.empty()) << Joined(outcome.errors);
    ExpectNamedOnce(outcome.errors, c.words, segments[static_cast<size_t>(c.blamed)]);
    ASSERT_FALSE(outcome.unreadable.empty());
    const MediaRange& last = outcome.unreadable.back();
    if (c.lostToTheEnd) {
        EXPECT_EQ(outcome.unreadable.size(), 1u);
        EXPECT_GT(last.offset, 0);
        EXPECT_EQ(last.offset + last.length, static_cast<int64_t>(media.bytes.size()));
        // The lost stretch is said once, with where it starts and how long it is.
        ExpectNamedOnce(outcome.errors, {"Media at offset " + std::to_string(last.offset) + " (" +
                                         std::to_string(last.length) + " bytes) cannot be read"},
                        segments[static_cast<size_t>(c.blamed)]);
    } else {
        EXPECT_EQ(outcome.unreadable.size(), 1u);
        EXPECT_EQ(last.length, 32768) << "one chunk";
    }
    EXPECT_EQ(outcome.counters.inputLength, static_cast<int64_t>(media.bytes.size()));
    ExpectReadablePartsCarved(media, outcome);
    ExpectSameOnTwoThreads(folder, segments[0], outcome);
    for (size_t i = 0; i < segments.size(); ++i)
        EXPECT_EQ(StateOf(segments[i]), before[i]) << segments[i];
}

INSTANTIATE_TEST_SUITE_P(
    Damage, SetDamageTest,
    ::testing::Values(
        SetDamage{"MiddleSegmentMissing",
                  [](const TempFolder&, const std::vector<wxString>& s) { wxRemoveFile(s[1]); },
                  {"segment missing"}, 1, true},
        SetDamage{"SegmentCutShort",
                  [](const TempFolder&, const std::vector<wxString>& s) {
                      ASSERT_EQ(::truncate(s[1].fn_str(), 500000), 0);
                  },
                  {"cut short"}, 1, true},
        SetDamage{"LastSegmentMissing",
                  [](const TempFolder&, const std::vector<wxString>& s) { wxRemoveFile(s[2]); },
                  {"ends early"}, 1, true},
        SetDamage{"SegmentOfAnotherImage",
                  [](const TempFolder& f, const std::vector<wxString>& s) {
                      WriteFileBytes(f.Path("other.raw"), Filler(2'600'960, 99));
                      const std::vector<wxString> other =
                          MakeEvidenceSet(f.Path("other.raw"), f.Path("other"), "1MiB");
                      ASSERT_GE(other.size(), 2u);
                      WriteFileBytes(s[1], ReadFileBytes(other[1]));
                  },
                  {"does not fit the segments before it", "it is of another acquisition"}, 1, true},
        // A byte in the middle of the second segment's chunk data.
        SetDamage{"ChecksumError",
                  [](const TempFolder&, const std::vector<wxString>& s) { Flip(s[1], 400000); },
                  {"bytes) cannot be read and is scanned as zeros"}, 1, false}),
    [](const auto& p) { return std::string(p.param.name); });

// A segment of an acquisition of another medium of the same size, written
// without a set identifier (all zeros, as ewfacquire writes it): where the
// chunks of both lie alike (media that does not compress), nothing in its
// sections differs from the segment it replaces, and the library reads it as
// part of the set. The media's MD5 against the one the set stores tells; the
// intact set says nothing.
TEST(EvidenceSets, SameSizedSegmentOfAnotherAcquisitionIsSaid)
{
    if (EwfAcquirePath().empty())
        GTEST_SKIP() << "ewfacquire (ewf-tools) is not installed";
    TempFolder folder;
    WriteFileBytes(folder.Path("disk.raw"), Filler(2'600'448, 1));
    WriteFileBytes(folder.Path("other.raw"), Filler(2'600'448, 99));
    const std::vector<wxString> segments = MakeEvidenceSet(folder.Path("disk.raw"), folder.Path("disk"), "1MiB");
    const std::vector<wxString> other = MakeEvidenceSet(folder.Path("other.raw"), folder.Path("other"), "1MiB");
    ASSERT_EQ(segments.size(), 3u);
    ASSERT_EQ(other.size(), segments.size());
    const Outcome intact = Carve(folder, segments[0]);
    EXPECT_EQ(Joined(intact.errors), "");
    WriteFileBytes(segments[1], ReadFileBytes(other[1]));
    const FileState before = StateOf(segments[1]);
    const Outcome outcome = Carve(folder, segments[0]);
    ASSERT_FALSE(outcome.summary.empty()) << Joined(outcome.errors);
    EXPECT_TRUE(outcome.unreadable.empty());
    ExpectNamedOnce(outcome.errors, {"does not have the MD5 hash the evidence set stores", "another acquisition"},
                    segments[0]);
    EXPECT_EQ(outcome.errors.size(), 1u) << Joined(outcome.errors);
    ExpectSameOnTwoThreads(folder, segments[0], outcome);
    EXPECT_EQ(StateOf(segments[1]), before);
}

// The engine's own check, which the desktop program's run meets (its report
// name is made from the output name): a segment is never the report.
TEST_F(DamagedSet, ReportIsNeverASegment)
{
    const FileState before = StateOf(segments[2]);
    const wxString out = folder.MakeFolder("out");
    ExtractionSettings settings;
    settings.inputPath = segments[0];
    settings.outputPath = out + "/out.jpg";
    settings.reportPath = segments[2];
    ExtractionCounters counters;
    RecordingHooks hooks;
    LogCapture log;
    EXPECT_EQ(RunExtraction(settings, counters, out + "/out", hooks), "");
    EXPECT_EQ(log.AllErrors(), "Error - The report file is a file of the evidence set being read and will not be "
                               "overwritten:\n" + segments[2] + "\n");
    EXPECT_EQ(StateOf(segments[2]), before);
    EXPECT_EQ(OutputNames(folder, "out/out"), std::vector<wxString>());
}

// A damaged stretch that runs on past the media decoded at once (blocks of
// whole chunks) is said once, with the length it is listed with.
TEST_F(DamagedSet, StretchIsSaidWithItsWholeLength)
{
    // Chunk data of the second segment, over the first megabyte of the media.
    Bytes bytes = ReadFileBytes(segments[1]);
    for (size_t at = 10000; at < 200000; at += 4096)
        bytes.at(at) ^= 0xFF;
    WriteFileBytes(segments[1], bytes);
    const Outcome outcome = Carve(folder, segments[0]);
    ASSERT_EQ(outcome.unreadable.size(), 1u) << Joined(outcome.errors);
    const MediaRange& lost = outcome.unreadable[0];
    ASSERT_LT(lost.offset, int64_t(1) << 20);
    ASSERT_GT(lost.offset + lost.length, int64_t(1) << 20);
    ExpectNamedOnce(outcome.errors, {"Media at offset " + std::to_string(lost.offset) + " (" +
                                     std::to_string(lost.length) + " bytes) cannot be read"},
                    segments[1]);
    EXPECT_EQ(outcome.errors.size(), 1u) << Joined(outcome.errors);
    ExpectReadablePartsCarved(media, outcome);
    ExpectSameOnTwoThreads(folder, segments[0], outcome);
}

// Names that must not start a run, and files that only look like a set.
struct Refusal {
    const char* name;
    std::function<wxString(const TempFolder&, const std::vector<wxString>&)> input;  ///< returns the path given
    std::vector<std::string> words;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class SetRefusalTest : public DamagedSet, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SetRefusalTest, SaysWhyAndWritesNothing)
{
    const Refusal& c = GetParam();
    const wxString input = c.input(folder, segments);
    const Outcome outcome = Carve(folder, input);
    EXPECT_TRUE(outcome.summary.empty());
    EXPECT_TRUE(outcome.outputs.empty());
    ASSERT_EQ(outcome.errors.size(), 1u) << Joined(outcome.errors);
    ExpectNamedOnce(outcome.errors, c.words, input);
}

Bytes WithSignature(const char* signature, size_t length)
{
    Bytes bytes(signature, signature + 8);
    const Bytes rest = Filler(length, 5);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Names, SetRefusalTest,
    ::testing::Values(
        Refusal{"GivenByItsSecondSegment",
                [](const TempFolder&, const std::vector<wxString>& s) { return s[1]; },
                {"segment 2 of an evidence file set", "first segment, disk.E01"}},
        Refusal{"SignatureOnly",
                [](const TempFolder& f, const std::vector<wxString>&) {
                    return f.Write("forged.E01", std::string("EVF\x09\x0d\x0a\xff\x00\x01\x01\x00\x00\x00", 13) +
                                                     std::string(3000, 'x'));
                },
                {"segment is cut short or damaged"}},
        Refusal{"SignatureOnlyUnderAnyName",
                [](const TempFolder& f, const std::vector<wxString>&) {
                    const wxString path = f.Path("forged.bin");
                    WriteFileBytes(path, WithSignature("EVF\x09\x0d\x0a\xff", 4000));
                    return path;
                },
                {"segment is cut short or damaged"}},
        Refusal{"VersionTwoTheLibraryCannotRead",
                [](const TempFolder& f, const std::vector<wxString>&) {
                    const wxString path = f.Path("newer.Ex01");
                    WriteFileBytes(path, WithSignature("EVF2\r\n\x81", 4000));
                    return path;
                },
                {"version 2 evidence file (Ex01)"}}),
    [](const auto& p) { return std::string(p.param.name); });

// --- Split raw images -----------------------------------------------------------

constexpr size_t kPart = 1'000'000;

struct SplitDamage {
    const char* name;
    std::vector<int64_t> partSizes;  ///< bytes of each part as written; -1 leaves it out
    std::vector<std::string> words;
    int blamed;                      ///< part number named
    MediaRange lost;                 ///< listed as unreadable; length 0 for none
    int64_t length;                  ///< of the input as read
};
void PrintTo(const SplitDamage& c, std::ostream* os) { *os << c.name; }

class SplitDamageTest : public ::testing::TestWithParam<SplitDamage> {};

TEST_P(SplitDamageTest, KeepsEveryPartInPlace)
{
    const SplitDamage& c = GetParam();
    TempFolder folder;
    const EvidenceMedia media = MakeEvidenceMedia(2'600'000);
    // Part n holds the media from (n - 1) * kPart on, as much as its size says.
    for (size_t i = 0; i < c.partSizes.size(); ++i) {
        if (c.partSizes[i] < 0)
            continue;
        const size_t at = i * kPart;
        const size_t end = std::min(at + static_cast<size_t>(c.partSizes[i]), media.bytes.size());
        WriteFileBytes(folder.Path(wxString::Format("disk.%03d", static_cast<int>(i) + 1)),
                       Bytes(media.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             media.bytes.begin() + static_cast<std::ptrdiff_t>(end)));
    }

    const Outcome outcome = Carve(folder, folder.Path("disk.001"));
    ASSERT_FALSE(outcome.summary.empty());
    ExpectNamedOnce(outcome.errors, c.words, folder.Path(wxString::Format("disk.%03d", c.blamed)));
    EXPECT_EQ(outcome.counters.inputLength, c.length);
    if (c.lost.length > 0)
        EXPECT_EQ(outcome.unreadable, std::vector<MediaRange>{c.lost});
    else
        EXPECT_TRUE(outcome.unreadable.empty());
    // The media as read: the lost stretch as zeros, everything else in place.
    EvidenceMedia read = media;
    read.images.erase(std::remove_if(read.images.begin(), read.images.end(),
                                     [&](const PlacedImage& image) {
                                         return image.offset + static_cast<int64_t>(image.bytes.size()) > c.length;
                                     }),
                      read.images.end());
    ExpectReadablePartsCarved(read, outcome);
}

const int64_t kLast = 600'000;
INSTANTIATE_TEST_SUITE_P(
    Damage, SplitDamageTest,
    ::testing::Values(
        SplitDamage{"MiddlePartMissing", {kPart, -1, kLast}, {"Part of the split image missing", "offset 1000000"}, 2,
                    MediaRange{1'000'000, 1'000'000}, 2'000'000 + kLast},
        SplitDamage{"MiddlePartShort", {kPart, 700'000, kLast}, {"shorter than the parts before it", "offset 1700000"},
                    2, MediaRange{1'700'000, 300'000}, 2'000'000 + kLast},
        // Parts of no common size: nothing after the gap can be placed.
        SplitDamage{"GapAmongUnevenParts", {500'000, -1, kLast}, {"the input ends before it"}, 2,
                    MediaRange{0, 0}, 500'000}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SplitRawNames, GivenByALaterPartIsRefused)
{
    TempFolder folder;
    WriteFileBytes(folder.Path("disk.001"), Filler(5000, 1));
    WriteFileBytes(folder.Path("disk.002"), Filler(5000, 2));
    const Outcome outcome = Carve(folder, folder.Path("disk.002"));
    EXPECT_TRUE(outcome.summary.empty());
    EXPECT_TRUE(outcome.outputs.empty());
    ASSERT_EQ(outcome.errors.size(), 1u);
    ExpectNamedOnce(outcome.errors, {"part 2 of a split image", "first part, disk.001"}, folder.Path("disk.002"));
}

// --- No segment is ever an output -------------------------------------------------

// An output name that is a second name (hard link) of any segment or part is
// refused like one that is the input itself.
TEST(EvidenceSegments, AreNeverWrittenThroughAnOutputName)
{
    TempFolder folder;
    const EvidenceMedia media = MakeEvidenceMedia(2'600'000);
    std::vector<wxString> sets[2];
    WriteFileBytes(folder.Path("disk.raw"), media.bytes);
    for (size_t at = 0, n = 1; at < media.bytes.size(); at += kPart, ++n) {
        sets[0].push_back(folder.Path(wxString::Format("disk.%03d", static_cast<int>(n))));
        WriteFileBytes(sets[0].back(), Bytes(media.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                             media.bytes.begin() + static_cast<std::ptrdiff_t>(
                                                 std::min(at + kPart, media.bytes.size()))));
    }
    if (!EwfAcquirePath().empty())
        sets[1] = MakeEvidenceSet(folder.Path("disk.raw"), folder.Path("disk"), "1MiB");
    for (const std::vector<wxString>& set : sets) {
        if (set.empty())
            continue;
        SCOPED_TRACE(set[0].ToStdString());
        const wxString out = folder.MakeFolder("linked");
        ASSERT_EQ(::link(set[1].fn_str(), (out + "/out00002.jpg").fn_str()), 0);
        const FileState before = StateOf(set[1]);
        ExtractionSettings settings;
        settings.inputPath = set[0];
        settings.outputPath = out + "/out.jpg";
        ExtractionCounters counters;
        RecordingHooks hooks;
        LogCapture log;
        RunExtraction(settings, counters, out + "/out", hooks);
        EXPECT_EQ(StateOf(set[1]), before);
        ASSERT_FALSE(log.Errors().empty());
        EXPECT_EQ(log.Errors()[0], "Error - The output file is the input file and will not be overwritten; its "
                                   "number is skipped:\n" + out + "/out00002.jpg");
        wxRemoveFile(out + "/out00002.jpg");
        for (const wxString& name : OutputNames(folder, "linked/out"))
            wxRemoveFile(folder.Path(name));
    }
}

}  // namespace

}  // namespace salvora
