// The program's start-up seen from outside: usage text, version, refusals
// with their "***" messages and exit statuses, and that nothing is written
// before a run.

#include <gtest/gtest.h>

#include "CmdTestSupport.h"
#include "Containers.h"
#include "FileBytes.h"
#include "ProgramRun.h"
#include "TempFolder.h"

namespace salvora {

namespace {

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string complaint;  ///< the parser's line ahead of the usage text
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageTest : public testing::TestWithParam<UsageCase> {};

// Exit status 0 holds for a command line that cannot be parsed as well as for a call for help. The
// refusals further down, where the line parses but cannot be carried out, exit with 1.
TEST_P(UsageTest, ShowsUsageExtractsNothingAndExitsZero)
{
    TempFolder folder;
    // The input is a real image, so a run that went ahead by mistake would leave an output file
    // and fail the listing check below.
    folder.Write("in.bin", ReadFixture("baseline.jpg"));
    const ProgramResult r = RunSalvoracmd(GetParam().args, folder.Path());
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "");
    // The comparison is exact: the parser's complaint comes first, then the usage text, all on
    // standard error.
    EXPECT_EQ(r.err, GetParam().complaint + kUsageText);
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"in.bin"});
}

// Help is honoured wherever it stands, also inside a group such as "-hj". "-h3" is read as -h
// followed by an unknown '3', so the complaint names only the digit. A value must be a whole
// number, so "12abc" is refused, not cut to 12. 9223372036854775808 is 2^63, one more than a
// signed 64-bit integer can hold. Values are checked while parsing, which is why "-b 12abc" fails
// even without -s.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, UsageTest,
    testing::Values(
        UsageCase{"NoArguments", {}, ""},
        UsageCase{"ShortHelp", {"-h"}, ""},
        UsageCase{"LongHelp", {"--help"}, ""},
        UsageCase{"HelpWithFilesAndSwitches", {"-c", "-h", "in.bin", "out.jpg"}, ""},
        UsageCase{"LongHelpAfterFiles", {"in.bin", "out.jpg", "-q", "--help"}, ""},
        UsageCase{"HelpCombinedWithOption", {"-hj", "2", "in.bin"}, ""},
        UsageCase{"UnknownSwitch", {"-x", "in.bin"}, "Unknown option 'x'\n"},
        UsageCase{"SwitchNamesAreCaseSensitive", {"-H", "in.bin"}, "Unknown option 'H'\n"},
        UsageCase{"NoThirdSkipSwitch", {"-h3", "in.bin"}, "Unknown option '3'\n"},
        UsageCase{"ThirdParameter", {"in.bin", "out.jpg", "extra"}, "Unexpected parameter 'extra'\n"},
        UsageCase{"OptionWithoutValue", {"in.bin", "-j"}, "Option 'j' requires a value.\n"},
        UsageCase{"TextAsNumber", {"-b", "12abc", "in.bin"},
                  "'12abc' is not a correct numeric value for option 'b'.\n"},
        UsageCase{"NumberBeyond64Bits", {"-s", "-g", "9223372036854775808", "in.bin"},
                  "'9223372036854775808' is not a correct numeric value for option 'g'.\n"}),
    [](const testing::TestParamInfo<UsageCase>& paramInfo) { return paramInfo.param.name; });

struct VersionCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class VersionTest : public testing::TestWithParam<VersionCase> {};

// The version goes to standard output, so "$(Salvoracmd --version)" reads it;
// the files named beside it are not touched.
TEST_P(VersionTest, PrintsTheVersionExtractsNothingAndExitsZero)
{
    TempFolder folder;
    folder.Write("in.bin", ReadFixture("baseline.jpg"));
    const ProgramResult r = RunSalvoracmd(GetParam().args, folder.Path());
    EXPECT_EQ(r.exitStatus, 0);
    // The version is a literal here, so a new program version needs a change to this line.
    EXPECT_EQ(r.out, "Salvoracmd 2.6.0\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"in.bin"});
}

// The second row is a complete command line with --version at its end: the version request must
// win over the extraction, wherever it stands.
INSTANTIATE_TEST_SUITE_P(CommandLines, VersionTest,
                         testing::Values(VersionCase{"Alone", {"--version"}},
                                         VersionCase{"WithFilesAndSwitches", {"-c", "in.bin", "out.jpg", "--version"}}),
                         [](const testing::TestParamInfo<VersionCase>& paramInfo) { return paramInfo.param.name; });

TEST(StartUp, HelpWinsOverVersion)
{
    TempFolder folder;
    // --version comes first on purpose: help wins by rank, not by its place on the line.
    const ProgramResult r = RunSalvoracmd({"--version", "-h"}, folder.Path());
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kUsageText);
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    std::string message;  ///< standard error with "@" standing for the test folder
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

// Replaces every '@' with the folder, so "@/missing.bin" becomes the full path the program prints.
// A message in the table therefore cannot contain an '@' of its own.
std::string Expand(const std::string& text, const std::string& folder)
{
    std::string result;
    // The single character is wrapped in a string because both branches of the conditional need a
    // common type, and a char does not convert to std::string.
    for (char c : text)
        result += c == '@' ? folder : std::string(1, c);
    return result;
}

// Each row must fail before any extraction: standard output stays empty, without even a summary,
// and the whole message is compared, not just a part of it.
TEST_P(RefusalTest, ExplainsWritesNothingAndExitsOne)
{
    TempFolder folder;
    // The length of this input shows up in the table: the row PartPastTheInputsEnd expects 1562
    // bytes, 100 of filler plus the fixture. Changing the filler or the fixture means changing
    // that row.
    folder.Write("in.bin", Container().Filler(100).Put(ReadFixture("baseline.jpg")).Bytes());
    // Serves the row that names a plain file as the output folder.
    folder.Write("plain.txt", "not a folder");
    const ProgramResult r = RunSalvoracmd(GetParam().args, folder.Path());
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Expand(GetParam().message, folder / ""));
    // The listing also shows that no report was made, although one row asks for part.xml.
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"in.bin", "plain.txt"}));
}

// Second line of each segment size refusal. By its rule a block of 153 with a gap of 152 is
// refused, as it is larger by only 1. Since this is a char array, the rows wrap their first line
// in std::string so that + can join the two.
const char kSegmentAdvice[] =
    "Both must be from 0 to 4294967295 bytes, and the block must be at least 2 bytes larger than the gap.\n";

// Rows that leave out a size show the default in the message: 8040 for the block, 152 for the gap.
// 4294967296 is 2^32, one above the limit, and must be reported in full, not cut to 32 bits. When
// input and output folder are both bad, the input is reported. Paths are printed absolute and
// normalised, so "./sub/../missing.bin" loses its detour. A range that parses is echoed in bytes
// if it goes past the end, 1K-2K as 1024-2048, but an empty one is echoed as typed.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, RefusalTest,
    testing::Values(
        RefusalCase{"OnlySwitches", {"-c", "-q"}, "Error: ***Input file name is required.\n"},
        // -h1 is the first-header switch, not a help request.
        RefusalCase{"FirstHeaderSwitchIsNotHelp", {"-h1"}, "Error: ***Input file name is required.\n"},
        RefusalCase{"EmptyInputName", {"", "out.jpg"}, "Error: ***Input file name is required.\n"},
        // After "--" a file may be called "--version".
        RefusalCase{"VersionAfterDoubleDashIsAFile", {"--", "--version"},
                    "Error: ***Input file not found.\n@/--version\n"},
        RefusalCase{"MissingInput", {"missing.bin"}, "Error: ***Input file not found.\n@/missing.bin\n"},
        RefusalCase{"MissingInputPathIsNormalised", {"./sub/../missing.bin", "-q"},
                    "Error: ***Input file not found.\n@/missing.bin\n"},
        RefusalCase{"MissingInputBeforeBadOutputFolder", {"missing.bin", "nowhere/out.jpg"},
                    "Error: ***Input file not found.\n@/missing.bin\n"},
        RefusalCase{"OutputFolderMissing", {"in.bin", "nowhere/out.jpg"},
                    "Error: ***Output folder is not writable.\n@/nowhere/out.jpg\n"},
        RefusalCase{"OutputFolderIsAFile", {"in.bin", "plain.txt/out.jpg"},
                    "Error: ***Output folder is not writable.\n@/plain.txt/out.jpg\n"},
        RefusalCase{"BlockSizeZero", {"-s", "-b", "0", "in.bin"},
                    std::string("Error: ***Segment sizes not usable: block size 0, gap size 152.\n") +
                        kSegmentAdvice},
        RefusalCase{"NegativeBlockSize", {"-s", "-b", "-1", "in.bin"},
                    std::string("Error: ***Segment sizes not usable: block size -1, gap size 152.\n") +
                        kSegmentAdvice},
        RefusalCase{"BlockSizeBeyond32Bits", {"-b", "4294967296", "-s", "in.bin"},
                    std::string("Error: ***Segment sizes not usable: block size 4294967296, gap size 152.\n") +
                        kSegmentAdvice},
        RefusalCase{"NegativeGap", {"-s", "-g", "-5", "in.bin"},
                    std::string("Error: ***Segment sizes not usable: block size 8040, gap size -5.\n") +
                        kSegmentAdvice},
        RefusalCase{"GapAsLargeAsBlock", {"--segmented", "--block-size=512", "--gap-size=512", "in.bin"},
                    std::string("Error: ***Segment sizes not usable: block size 512, gap size 512.\n") +
                        kSegmentAdvice},
        RefusalCase{"BlockOneLargerThanGap", {"-s", "-b", "153", "in.bin"},
                    std::string("Error: ***Segment sizes not usable: block size 153, gap size 152.\n") +
                        kSegmentAdvice},
        RefusalCase{"DefaultBlockSmallerThanGap", {"-s", "-g", "9000", "-r", "in.bin"},
                    std::string("Error: ***Segment sizes not usable: block size 8040, gap size 9000.\n") +
                        kSegmentAdvice},
        RefusalCase{"PartNotARange", {"--part", "1K", "in.bin"},
                    "Error: ***--part 1K is not of the form START-END (byte offsets, each optionally with K, M, G "
                    "or T; for instance 0-4G).\n"},
        RefusalCase{"PartEmpty", {"--part=1K-1K", "in.bin"},
                    "Error: ***--part 1K-1K is empty: its end must lie after its start.\n"},
        RefusalCase{"PartPastTheInputsEnd", {"--part", "1K-2K", "-R", "part.xml", "in.bin"},
                    "Error: ***--part 1024-2048 reaches past the input's end: the input is 1562 bytes long.\n"},
        RefusalCase{"PartWithoutReport", {"--part", "0-1K", "in.bin"},
                    "Error: ***--part needs --report <file>: the merge joins the parts by their reports.\n"},
        RefusalCase{"PartWithDuplicatesSkipped", {"--part", "0-1K", "-d", "in.bin"},
                    "Error: ***--part cannot be combined with --skip-duplicates: it depends on the images before "
                    "the part.\n"},
        RefusalCase{"NegativeThreads", {"-t", "-1", "in.bin"},
                    "Error: ***--threads -1 is not a number of threads: give 1 to 1024, or 0 for one per core.\n"},
        RefusalCase{"TooManyThreads", {"--threads=100000", "in.bin"},
                    "Error: ***--threads 100000 is not a number of threads: give 1 to 1024, or 0 for one per core.\n"},
        RefusalCase{"MergeNotFirst", {"in.bin", "--merge"},
                    "Error: ***--merge comes first on the line: Salvoracmd --merge OUTPUT REPORT...\n"},
        RefusalCase{"MergeWithoutReports", {"--merge", "out.jpg"},
                    "Error: ***--merge needs the output the parts wrote to and their reports: Salvoracmd --merge "
                    "OUTPUT REPORT...\n"},
        RefusalCase{"MergeOfNoReport", {"--merge", "out.jpg", "in.bin"},
                    "Error: ***--merge refused, nothing was changed: a report is not a report of this program:\n"
                    "  @/in.bin\n"},
        RefusalCase{"FreeSpaceWithDatabaseMode", {"--unallocated", "-D", "in.bin"},
                    "Error: ***--unallocated looks in the free space of file systems; a database run (--sqlite) "
                    "reads the database's own free space.\n"},
        RefusalCase{"ListVolumesWithoutInput", {"--list-volumes", "-q"}, "Error: ***Input file name is required.\n"},
        RefusalCase{"ListVolumesOfAMissingInput", {"-L", "missing.bin"},
                    "Error: ***Input file not found.\n@/missing.bin\n"}),
    [](const testing::TestParamInfo<RefusalCase>& paramInfo) { return paramInfo.param.name; });

// As root, mode bits cannot make a folder unwritable; an immutable folder can.
TEST(StartUp, RefusesAnOutputFolderThatCannotBeWritten)
{
    TempFolder folder;
    folder.Write("in.bin", ReadFixture("baseline.jpg"));
    folder.MakeFolder("locked");
    // Setting the flag needs a file system that supports it and enough privilege. Without either
    // the command fails and the test is skipped, because the folder would still be writable and
    // the run would succeed.
    if (system(("chattr +i '" + (folder / "locked") + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "chattr +i is not available here";
    const ProgramResult r = RunSalvoracmd({"in.bin", "locked/out.jpg"}, folder.Path());
    // The flag must come off before the test ends, since nobody, root included, can delete an
    // immutable folder. It is cleared before the checks, so a failing check cannot leave it set.
    system(("chattr -i '" + (folder / "locked") + "'").c_str());
    EXPECT_EQ(r.exitStatus, 1);
    // The message names the output path as given, made absolute, and not just the folder that
    // refused.
    EXPECT_EQ(r.err, "Error: ***Output folder is not writable.\n" + (folder / "locked/out.jpg") + "\n");
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"in.bin"});
}

}  // namespace

}  // namespace salvora
