// The console program given an Expert Witness set made by ewfacquire: the
// same output files and the same printed summary as over the raw image, and
// a damaged set's messages on standard error with the run still made.
#include <gtest/gtest.h>

#include <wx/filename.h>

#include "CmdTestSupport.h"
#include "EvidenceFiles.h"
#include "OutputCheck.h"
#include "ProgramRun.h"
#include "TempFolder.h"

namespace salvora {

namespace {

class EvidenceFile : public EvidenceSetTest {
protected:
    void SetUp() override
    {
        EvidenceSetTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        folder.MakeFolder("raw");
        folder.MakeFolder("set");
    }

    // The files under one subfolder, by name.
    std::vector<std::pair<std::string, std::string>> FilesUnder(const std::string& sub) const
    {
        std::vector<std::pair<std::string, std::string>> files;
        for (const std::string& name : folder.Files())
            if (name.rfind(sub + "/", 0) == 0)
                files.emplace_back(name.substr(sub.size() + 1), folder.Read(name));
        return files;
    }
};

TEST_F(EvidenceFile, GivesTheRawImagesFilesAndSummary)
{
    const ProgramResult raw = RunSalvoracmd({"disk.raw", "raw/out.jpg"}, folder.Path());
    const ProgramResult set = RunSalvoracmd({"disk.E01", "set/out.jpg"}, folder.Path());
    EXPECT_EQ(set.exitStatus, 0);
    EXPECT_EQ(set.err, "");
    EXPECT_EQ(set.out, raw.out);
    const auto rawFiles = FilesUnder("raw");
    ASSERT_GE(rawFiles.size(), media.images.size());
    const auto setFiles = FilesUnder("set");
    ASSERT_EQ(setFiles.size(), rawFiles.size());
    for (size_t i = 0; i < rawFiles.size(); ++i) {
        EXPECT_EQ(setFiles[i].first, rawFiles[i].first);
        EXPECT_TRUE(SameBytes(setFiles[i].second, rawFiles[i].second)) << setFiles[i].first;
    }
}

// An evidence set is carved on as many threads as asked (a library handle
// each) and writes what one thread writes, with the same summary and
// nothing on standard error.
TEST_F(EvidenceFile, EveryNumberOfThreadsWritesWhatOneThreadWrites)
{
    const ProgramResult one = RunSalvoracmd({"-q", "-t", "1", "disk.E01", "set/out.jpg"}, folder.Path());
    EXPECT_EQ(one.exitStatus, 0);
    const auto oneFiles = FilesUnder("set");
    ASSERT_GE(oneFiles.size(), media.images.size());
    for (const char* threads : {"2", "3", "7"}) {
        SCOPED_TRACE(std::string(threads) + " threads");
        const std::string sub = std::string("t") + threads;
        folder.MakeFolder(sub);
        const ProgramResult many = RunSalvoracmd({"-q", "-t", threads, "disk.E01", sub + "/out.jpg"}, folder.Path());
        EXPECT_EQ(many.exitStatus, 0);
        EXPECT_EQ(many.out, one.out);
        EXPECT_EQ(many.err, "");
        EXPECT_TRUE(FilesUnder(sub) == oneFiles);
    }
}

TEST_F(EvidenceFile, DamagedSetIsNamedOnStandardErrorAndStillCarved)
{
    ASSERT_TRUE(wxRemoveFile(segments[1]));
    const ProgramResult set = RunSalvoracmd({"-q", "disk.E01", "set/out.jpg"}, folder.Path());
    EXPECT_EQ(set.exitStatus, 0);
    EXPECT_EQ(set.err, "Error: Error - Evidence file segment missing; the media it and the segments after it hold "
                       "cannot be read:\n" + (folder / "disk.E02") + "\n"
                       "Error: Error - Media at offset 1015808 (1584640 bytes) cannot be read and is scanned as "
                       "zeros:\n" + (folder / "disk.E02") + "\n");
    EXPECT_NE(set.out.find("Found 7 Headers.\nExtracted 7 files.\nFound 7 complete image files."), std::string::npos) << set.out;
}

TEST_F(EvidenceFile, LaterSegmentGivenIsRefused)
{
    const ProgramResult set = RunSalvoracmd({"-q", "disk.E02", "set/out.jpg"}, folder.Path());
    EXPECT_EQ(set.exitStatus, 0);
    EXPECT_EQ(set.err, "Error: Error - This is segment 2 of an evidence file set; scan the set from its first "
                       "segment, disk.E01:\n" + (folder / "disk.E02") + "\n");
    EXPECT_TRUE(FilesUnder("set").empty());
}

}  // namespace

}  // namespace salvora
