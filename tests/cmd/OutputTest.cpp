// Where a run writes and what it prints: output names, overwriting, quiet
// mode, the summary, and runs that report an error.

#include <gtest/gtest.h>

#include "CmdTestSupport.h"
#include "Containers.h"
#include "FileBytes.h"
#include "OutputCheck.h"
#include "ProgramRun.h"
#include "TempFolder.h"

namespace salvora {

namespace {

// The filler puts the image at offset 777 with 500 bytes behind it, so a run has to find both its
// start and its end instead of copying the input whole.
std::string OneImage()
{
    return Container().Filler(777).Put(ReadFixture("baseline.jpg")).Filler(500).Bytes();
}

// --- Output names -------------------------------------------------------------

struct NameCase {
    const char* name;
    // No element and one empty element are different cases: the first passes no second parameter,
    // the second passes an empty one.
    std::vector<std::string> outputArg;  ///< the second parameter, if any
    const char* folderToMake;
    std::string written;  ///< the output file, relative to the test folder
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of the raw
// bytes of the struct, so it must stay in the namespace of NameCase.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class OutputNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(OutputNameTest, NumbersTheOutputAfterTheNameWithoutItsExtension)
{
    const NameCase& c = GetParam();
    TempFolder folder;
    folder.Write("in.bin", OneImage());
    // Looks at the first character only, so a row must give a string here, never a null pointer.
    if (*c.folderToMake)
        folder.MakeFolder(c.folderToMake);
    std::vector<std::string> args{"-q", "in.bin"};
    // A leading '@' marks a path to be made absolute: "@abs/pics.jpg" becomes the test folder
    // joined with "abs/pics.jpg". The table cannot hold that path itself, as each test makes its
    // own folder. An empty argument passes through unchanged, since index 0 of an empty
    // std::string reads the terminating null.
    for (const std::string& output : c.outputArg)
        args.push_back(output[0] == '@' ? folder / output.substr(1) : output);
    const ProgramResult r = RunSalvoracmd(args, folder.Path());
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    // With -q there are no progress dots, so the whole of standard output can be compared exactly.
    EXPECT_EQ(r.out, SummaryOutput(1, 1, 1));
    ExpectFiles(folder, {"in.bin"}, {{c.written, ReadFixture("baseline.jpg")}});
}

INSTANTIATE_TEST_SUITE_P(
    Names, OutputNameTest,
    testing::Values(NameCase{"DefaultInCurrentFolder", {}, "", "output00001.jpg"},
                    NameCase{"EmptyMeansDefault", {""}, "", "output00001.jpg"},
                    NameCase{"NoExtension", {"pics"}, "", "pics00001.jpg"},
                    NameCase{"TwoExtensionsKeepTheFirst", {"pics.tar.jpg"}, "", "pics.tar00001.jpg"},
                    NameCase{"OtherExtension", {"pics.jpeg"}, "", "pics00001.jpg"},
                    NameCase{"DotsBeforeTheExtensionTrimmed", {"pics..jpg"}, "", "pics00001.jpg"},
                    NameCase{"DotInFolderName", {"my.folder/pics"}, "my.folder", "my.folder/pics00001.jpg"},
                    NameCase{"DotInFolderAndExtension", {"my.folder/pics.jpg"}, "my.folder",
                             "my.folder/pics00001.jpg"},
                    NameCase{"RelativeWithDotDot", {"sub/../pics.jpg"}, "sub", "pics00001.jpg"},
                    NameCase{"AbsolutePath", {"@abs/pics.jpg"}, "abs", "abs/pics00001.jpg"}),
    [](const testing::TestParamInfo<NameCase>& paramInfo) { return paramInfo.param.name; });

class NonAsciiNameTest : public testing::TestWithParam<bool> {};

// Names are bytes in UTF-8; they must be found and made also when the program
// is started without any locale.
TEST_P(NonAsciiNameTest, FindsTheInputAndWritesTheOutputByTheirNames)
{
    TempFolder folder;
    // The bytes C3 A4 and C3 B6 are the UTF-8 forms of two umlauts, written as escapes so that the
    // encoding of the source does not matter. A hex escape takes in every hex digit after it, so
    // the next character must not be one: '.' and '/' end it, a letter such as 'b' would not.
    folder.Write("bild_\xC3\xA4.bin", OneImage());
    folder.MakeFolder("ausgabe_\xC3\xB6");
    RunOptions options;
    options.withoutLocale = GetParam();
    const ProgramResult r =
        RunSalvoracmd({"-q", "bild_\xC3\xA4.bin", "ausgabe_\xC3\xB6/bild.jpg"}, folder.Path(), options);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, SummaryOutput(1, 1, 1));
    ExpectFiles(folder, {"bild_\xC3\xA4.bin"}, {{"ausgabe_\xC3\xB6/bild00001.jpg", ReadFixture("baseline.jpg")}});
}

INSTANTIATE_TEST_SUITE_P(Names, NonAsciiNameTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& paramInfo) {
                             return paramInfo.param ? "WithoutLocale" : "WithLocale";
                         });

TEST(Output, OverwritesExistingNumberedFilesWithoutAsking)
{
    TempFolder folder;
    folder.Write("in.bin", OneImage());
    const std::string junk(20000, 'x');
    folder.Write("out00001.jpg", junk);  // longer than the image: must be cut, not patched
    folder.Write("out00002.jpg", junk);  // beyond what this run writes: left alone
    const ProgramResult r = RunSalvoracmd({"in.bin", "out.jpg"}, folder.Path());
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    // The second file is listed as an output with its old bytes, which checks that it still exists
    // and that its content did not change.
    ExpectFiles(folder, {"in.bin"}, {{"out00001.jpg", ReadFixture("baseline.jpg")}, {"out00002.jpg", junk}});
}

// --- Standard output ----------------------------------------------------------

TEST(Output, QuietPrintsOnlyTheSummary)
{
    TempFolder folder;
    folder.Write("in.bin", OneImage());
    const ProgramResult r = RunSalvoracmd({"in.bin", "-q", "out.jpg"}, folder.Path());
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, SummaryOutput(1, 1, 1));
    EXPECT_EQ(r.err, "");
}

TEST(Output, ProgressIsDotsThenTheSummary)
{
    TempFolder folder;
    folder.Write("in.bin", OneImage());
    const ProgramResult r = RunSalvoracmd({"in.bin", "out.jpg"}, folder.Path());
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_TRUE(DotsThen(r.out, SummaryOutput(1, 1, 1))) << r.out;
}

TEST(Output, InputWithoutImagesGivesZeroSummary)
{
    TempFolder folder;
    folder.Write("in.bin", FillerText(50000, 9));
    const ProgramResult r = RunSalvoracmd({"in.bin", "out.jpg"}, folder.Path());
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_TRUE(DotsThen(r.out, SummaryOutput(0, 0, 0))) << r.out;
    ExpectFiles(folder, {"in.bin"}, {});
}

TEST(Output, EmptyInputPrintsNoDots)
{
    TempFolder folder;
    // This run is not quiet, yet the output is compared exactly, so even a single dot fails the
    // test.
    folder.Write("in.bin", "");
    const ProgramResult r = RunSalvoracmd({"in.bin", "out.jpg"}, folder.Path());
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, SummaryOutput(0, 0, 0));
    EXPECT_EQ(r.err, "");
}

// A reader of the progress that goes away must not cost the recovered files.
TEST(Output, RunCompletesWhenStandardOutputIsClosed)
{
    TempFolder folder;
    // Both images must be written although nobody reads the progress. A process ended by SIGPIPE
    // would show as a negative exit status, so the check for 0 covers that too.
    const std::string input = Container().Put(ReadFixture("baseline.jpg")).Filler(40000).Put(ReadFixture("restart.jpg")).Bytes();
    folder.Write("in.bin", input);
    RunOptions options;
    options.closeOutputEarly = true;
    const ProgramResult r = RunSalvoracmd({"in.bin", "out.jpg"}, folder.Path(), options);
    EXPECT_EQ(r.exitStatus, 0);
    ExpectFiles(folder, {"in.bin"}, {{"out00001.jpg", ReadFixture("baseline.jpg")}, {"out00002.jpg", ReadFixture("restart.jpg")}});
}

// --- Runs that report an error: the message on standard error, exit 0 ---------

TEST(RunError, InputFolderIsNotFoundAsAFile)
{
    TempFolder folder;
    folder.MakeFolder("evidence");
    for (const char* quiet : {"", "-q"}) {
        std::vector<std::string> args{"evidence", "out.jpg"};
        // An empty string must not be passed on, as it would reach the program as a third
        // parameter.
        if (*quiet)
            args.push_back(quiet);
        const ProgramResult r = RunSalvoracmd(args, folder.Path());
        EXPECT_EQ(r.exitStatus, 0);
        // The output is the same with and without -q: neither dots nor a summary.
        EXPECT_EQ(r.out, "\n\n");
        EXPECT_EQ(r.err, "Error: Error - File not found:\n" + (folder / "evidence") + "\n");
        // The folder "evidence" is there, yet an empty list is expected: Files() names files, not
        // folders.
        EXPECT_EQ(folder.Files(), std::vector<std::string>{});
    }
}

TEST(RunError, OutputThatCannotBeOpenedStopsTheRun)
{
    TempFolder folder;
    folder.Write("in.bin", Container().Put(ReadFixture("baseline.jpg")).Filler(100).Put(ReadFixture("restart.jpg")).Bytes());
    folder.MakeFolder("out00001.jpg");  // a folder where the first output file should go
    const ProgramResult r = RunSalvoracmd({"in.bin", "out.jpg"}, folder.Path());
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "Error: Error - Failed to open file:\n" + (folder / "out00001.jpg") + "\n");
    // The input holds two images, but one header is counted: the run ends at the first failed
    // output and does not try the second under another number.
    EXPECT_TRUE(DotsThen(r.out, SummaryOutput(1, 0, 0))) << r.out;  // no file was written
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"in.bin"});
}

TEST(RunError, NeverWritesOverTheInput)
{
    TempFolder folder;
    const std::string input = OneImage();
    folder.Write("out00001.jpg", input);  // the input has the first output name
    // "out.jpg" makes "out00001.jpg" the first output name, which is the input itself.
    const ProgramResult r = RunSalvoracmd({"out00001.jpg", "out.jpg"}, folder.Path());
    EXPECT_EQ(r.exitStatus, 0);
    // Only the path is looked for, so the wording of the message may change without breaking this
    // test.
    EXPECT_NE(r.err.find(folder / "out00001.jpg"), std::string::npos) << r.err;
    EXPECT_TRUE(SameBytes(folder.Read("out00001.jpg"), input));
    // Its number is passed over: the image goes on under the next one.
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"out00001.jpg", "out00002.jpg"}));
    EXPECT_TRUE(SameBytes(folder.Read("out00002.jpg"), ReadFixture("baseline.jpg")));
}

}  // namespace

}  // namespace salvora
