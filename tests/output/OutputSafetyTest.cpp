// What a run does at its output names: it never writes through a link or
// into anything but a regular file.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <wx/filefn.h>

#include "EngineRun.h"
#include "ImageRecord.h"
#include "InputFile.h"
#include "LogCapture.h"
#include "TempFolder.h"

namespace salvora {

namespace {

const Bytes& Baseline() { static const Bytes b = FixtureBytes("baseline.jpg"); return b; }
const Bytes& Progressive() { static const Bytes b = FixtureBytes("progressive.jpg"); return b; }
const Bytes& Restart() { static const Bytes b = FixtureBytes("restart.jpg"); return b; }

Bytes ThreeImages()
{
    return Concat({Filler(10, 1), Baseline(), Filler(100, 2), Restart(), Filler(100, 3), Progressive()});
}

wxString Summary(int headers, int files, int complete)
{
    return wxString::Format("Found %i Headers.\nExtracted %i files.\nFound %i complete image files.", headers,
                            files, complete);
}

ExtractionSettings CompleteOnly()
{
    ExtractionSettings s;
    s.completeOnly = true;
    return s;
}

// A complete image whose frame header names a precision of 0: the walk
// reaches its end, but it does not decode.
Bytes Undecodable()
{
    Bytes b = Baseline();
    const uint8_t startOfFrame[] = {0xFF, 0xC0};
    const auto sof = std::search(b.begin(), b.end(), std::begin(startOfFrame), std::end(startOfFrame));
    *(sof + 4) = 0;
    return b;
}

// Writes past limit bytes of any file fail with EFBIG, as a full disk fails
// them, while it lives (the soft limit only, so it can be put back).
class FileSizeLimit {
public:
    explicit FileSizeLimit(size_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{static_cast<rlim_t>(limit), saved.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
};

// Keeps the record of every header handed to the extraction.
class RecordKeeper : public RunHooks {
public:
    void ReportProgress(int64_t) override {}
    void ImageDone(const ImageRecord& record) override { records.push_back(record); }
    std::vector<ImageRecord> records;
};

struct RunOutcome {
    wxString summary;
    std::vector<ImageRecord> records;
};

RunOutcome RunWithRecords(const wxString& input, const wxString& outputBase, ExtractionSettings settings)
{
    settings.inputPath = input;
    settings.outputPath = outputBase + ".jpg";
    ExtractionCounters counters;
    RecordKeeper hooks;
    RunOutcome run;
    run.summary = RunExtraction(settings, counters, outputBase, hooks);
    run.records = hooks.records;
    return run;
}

Bytes OldFile(int number)
{
    return FromHex(wxString::Format("0%d 0%d 0%d", number, number, number).ToStdString());
}

// Something other than a regular file at the second output name: the run
// opens nothing through it, says what is there, and stops at that image.
TEST(OutputNames, NothingButARegularFileIsWritten)
{
    enum class Thing { LinkToFile, DanglingLink, Fifo, Device };
    const struct {
        const char* name;
        Thing thing;
        const char* words;
    } cases[] = {
        {"a link to another file", Thing::LinkToFile, "a symbolic link"},
        {"a link to nothing", Thing::DanglingLink, "a symbolic link"},
        {"a FIFO nobody reads", Thing::Fifo, "a FIFO"},
        {"a device", Thing::Device, "a device"},
    };
    for (const ExtractionSettings& settings : {ExtractionSettings(), CompleteOnly()}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(wxString::Format("%s%s", c.name, settings.completeOnly ? ", complete-only" : ""));
            TempFolder folder;
            WriteFileBytes(folder.Path("in"), ThreeImages());
            WriteFileBytes(folder.Path("important.txt"), FromHex("01 02 03"));
            const wxString second = folder.Path("out00002.jpg");
            switch (c.thing) {
            case Thing::LinkToFile:
                ASSERT_EQ(::symlink(folder.Path("important.txt").fn_str(), second.fn_str()), 0);
                break;
            case Thing::DanglingLink:
                ASSERT_EQ(::symlink(folder.Path("made-through-link").fn_str(), second.fn_str()), 0);
                break;
            case Thing::Fifo:
                ASSERT_EQ(::mkfifo(second.fn_str(), 0600), 0);
                break;
            case Thing::Device:
                // The null device, made here (root only).
                if (::mknod(second.fn_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
                    continue;
                break;
            }
            LogCapture log;
            const RunResult r = RunOnFile(folder.Path("in"), folder.Path("out"), settings);
            EXPECT_EQ(log.AllErrors(), wxString::Format("Error - The output name is %s, not a regular file, and "
                                                        "will not be written:\n%s\n",
                                                        c.words, second));
            EXPECT_EQ(r.summary, Summary(2, 1, 1));
            EXPECT_EQ(ReadFileBytes(folder.Path("out00001.jpg")), Baseline());
            EXPECT_EQ(ReadFileBytes(folder.Path("important.txt")), FromHex("01 02 03"));
            EXPECT_FALSE(wxFileExists(folder.Path("made-through-link")));
            EXPECT_FALSE(wxFileExists(folder.Path("out00003.jpg")));
            struct stat st;
            ASSERT_EQ(::lstat(second.fn_str(), &st), 0);
            EXPECT_FALSE(S_ISREG(st.st_mode)) << "what stood there is left as it was";
        }
    }
}

// A folder holding eight files of an earlier run, scanned again into the
// same names by runs that judge their images. A kept image takes its
// number's name (as every run overwrites numbered files); a rejected one
// never touches the file at the number it was tried under, and nothing of a
// candidate is left behind under any other name.
TEST(OutputNames, RejectedImagesNeverTouchEarlierFiles)
{
    const Bytes input = Concat({Filler(10, 1), Baseline(), Filler(100, 2), Undecodable(), Filler(100, 3),
                                Bytes(Restart().begin(), Restart().begin() + 900)});
    ExtractionSettings junk;
    junk.minSize = Baseline().size() + 1;  // rejects every image of the input
    const struct {
        const char* name;
        ExtractionSettings settings;
        int kept;
        wxString summary;
    } cases[] = {
        {"complete-only", CompleteOnly(), 1, Summary(3, 1, 1)},
        {"a filter", junk, 0, Summary(3, 0, 0) + "\nFiltered 3 images."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        WriteFileBytes(folder.Path("in"), input);
        for (int n = 1; n <= 8; ++n)
            WriteFileBytes(folder.Path(wxString::Format("out%05d.jpg", n)), OldFile(n));
        LogCapture log;
        const RunResult r = RunOnFile(folder.Path("in"), folder.Path("out"), c.settings);
        EXPECT_EQ(log.AllErrors(), "");
        EXPECT_EQ(r.summary, c.summary);
        for (int n = 1; n <= 8; ++n) {
            const wxString name = folder.Path(wxString::Format("out%05d.jpg", n));
            ASSERT_TRUE(wxFileExists(name)) << n;
            EXPECT_EQ(ReadFileBytes(name), n <= c.kept ? Baseline() : OldFile(n)) << n;
        }
        EXPECT_EQ(folder.Files().size(), 9u) << "no scratch file is left";
    }
}

// The disk fills up while an image is written. A judged run leaves nothing
// of it and does not count it; a plain run keeps what reached the disk, and
// says the file is cut short, in the log and in the image's record.
TEST(OutputNames, FullDiskLeavesNoUnjudgedFile)
{
    const Bytes input = Concat({Filler(10, 1), Baseline(), Restart(), Progressive()});
    const size_t room = Baseline().size() + 100;
    ASSERT_LT(room, Restart().size());
    for (const ExtractionSettings& settings : {ExtractionSettings(), CompleteOnly()}) {
        SCOPED_TRACE(settings.completeOnly ? "complete-only" : "plain");
        TempFolder folder;
        WriteFileBytes(folder.Path("in"), input);
        const wxString second = folder.Path("out00002.jpg");
        RunOutcome run;
        LogCapture log;
        {
            const FileSizeLimit limit(room);
            run = RunWithRecords(folder.Path("in"), folder.Path("out"), settings);
        }
        EXPECT_EQ(ReadFileBytes(folder.Path("out00001.jpg")), Baseline());
        EXPECT_FALSE(wxFileExists(folder.Path("out00003.jpg")));
        ASSERT_EQ(run.records.size(), 2u);
        const ImageRecord& failed = run.records[1];
        EXPECT_EQ(failed.fate, ImageFate::WriteFailed);
        if (settings.completeOnly) {
            EXPECT_EQ(log.AllErrors(), "Error Writing to File:\n" + second + "\n");
            EXPECT_EQ(run.summary, Summary(2, 1, 1));
            EXPECT_FALSE(wxFileExists(second));
            EXPECT_EQ(failed.number, 0);
            EXPECT_EQ(folder.Files().size(), 2u) << "no scratch file is left";
        } else {
            EXPECT_EQ(log.AllErrors(), wxString::Format("Error Writing to File:\n%s\nThe file stays cut short at %zu "
                                                        "of %zu bytes (File too large).\n",
                                                        second, room, Restart().size()));
            EXPECT_EQ(run.summary, Summary(2, 2, 1));
            EXPECT_EQ(ReadFileBytes(second), Bytes(Restart().begin(), Restart().begin() + room));
            EXPECT_EQ(failed.number, 2);
            EXPECT_EQ(failed.reason,
                      wxString::Format("cut short at %zu of %zu bytes: File too large", room, Restart().size()));
        }
    }
}

// An earlier run's output scanned again into the same names: the output
// name that is the input is passed over, said once, and the images after
// it go on under the next numbers.
TEST(OutputNames, TheInputsNumberIsSkipped)
{
    const Bytes input = Concat({Filler(10, 1), Baseline(), Filler(100, 2), Restart(), Filler(100, 3), Progressive()});
    for (const ExtractionSettings& settings : {ExtractionSettings(), CompleteOnly()}) {
        SCOPED_TRACE(settings.completeOnly ? "complete-only" : "plain");
        TempFolder folder;
        const wxString evidence = folder.Path("out00002.jpg");
        WriteFileBytes(evidence, input);
        LogCapture log;
        const RunResult r = RunOnFile(evidence, folder.Path("out"), settings);
        EXPECT_EQ(log.AllErrors(), "Error - The output file is the input file and will not be overwritten; its "
                                   "number is skipped:\n" + evidence + "\n");
        EXPECT_EQ(r.summary, Summary(3, 3, 3));
        EXPECT_EQ(ReadFileBytes(evidence), input);
        EXPECT_EQ(ReadFileBytes(folder.Path("out00001.jpg")), Baseline());
        EXPECT_EQ(ReadFileBytes(folder.Path("out00003.jpg")), Restart());
        EXPECT_EQ(ReadFileBytes(folder.Path("out00004.jpg")), Progressive());
        EXPECT_EQ(folder.Files().size(), 4u);
    }
}

// An interrupted run that passed over the input's number goes on, when
// resumed, under the number after its last file, not over it.
TEST(OutputNames, AResumedRunPassesOverTheSameNumbers)
{
    TempFolder folder;
    const Bytes input = Concat({Filler(10, 1), Baseline(), Filler(100, 2), Restart(), Filler(100, 3), Progressive()});
    const wxString evidence = folder.Path("out00002.jpg");
    WriteFileBytes(evidence, input);
    // What the interrupted run left: images 1 and 3, the input's number passed over.
    WriteFileBytes(folder.Path("out00001.jpg"), Baseline());
    WriteFileBytes(folder.Path("out00003.jpg"), Restart());
    InputFile file;
    ASSERT_TRUE(file.Open(evidence));
    ExtractionSettings settings;
    settings.inputPath = evidence;
    settings.resume.active = true;
    settings.resume.position = static_cast<int64_t>(10 + Baseline().size() + 100 + 1);  // after the second header
    settings.resume.headersFound = 2;
    settings.resume.filesExtracted = 2;
    settings.resume.completeFiles = 2;
    ExtractionCounters counters;
    RecordingHooks hooks;
    LogCapture log;
    const wxString summary =
        RunExtractionOn(file, file.Length(), file.Identity(), settings, counters, folder.Path("out"), hooks);
    EXPECT_EQ(log.AllErrors(), "");
    EXPECT_EQ(summary, Summary(3, 3, 3));
    EXPECT_EQ(ReadFileBytes(folder.Path("out00003.jpg")), Restart());
    EXPECT_EQ(ReadFileBytes(folder.Path("out00004.jpg")), Progressive());
    EXPECT_EQ(ReadFileBytes(evidence), input);
}

}  // namespace

}  // namespace salvora
