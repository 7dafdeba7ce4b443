// The one road from a command line to the settings, run with each program's
// switch table: both programs must read every shared switch the same way.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgout.h>

#include "CommandLineSettings.h"
#include "CommandLineTable.h"

namespace salvora {

using namespace salvora;

namespace {

// When ok is false, settings and values still hold their defaults, because Parse fills them only
// after a command line is accepted. Tests therefore look at ok before anything else.
struct Parsed {
    bool ok = false;
    ExtractionSettings settings;
    CommandLineValues values;
};

// Builds an argument array as main would get it, parses it with the switch table of the chosen
// program, and hands the filled parser to ReadCommandLineSettings. The parser takes the first
// entry for the program's name, hence the made-up one in front.
Parsed Parse(const std::vector<std::string>& args, SwitchSet set)
{
    std::vector<std::string> all = {"program"};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers lead into the strings of `all`, which must not grow or change from here on.
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    // The array ends with a null as argv does in C; the count given to the parser leaves it out.
    argv.push_back(nullptr);
    wxCmdLineParser parser(static_cast<int>(all.size()), argv.data());
    const std::vector<wxCmdLineEntryDesc> desktop = DesktopSwitchTable();
    parser.SetDesc(set == SwitchSet::Console ? ConsoleSwitchTable() : desktop.data());
    Parsed parsed;
    {
        // Refused command lines are expected in these tests, so logging is off during the parse.
        // The block ends before the settings are read, which puts logging back.
        wxLogNull quiet;
        // Set returns the output it replaces, so the earlier one can be put back after the parse.
        // If the parser made none, the later delete gets a null and does nothing.
        wxMessageOutput* const previous = wxMessageOutput::Set(nullptr);
        // Parse returns 0 for an accepted line, -1 when help was asked for and a positive number
        // for a syntax error, so the last two both count as not ok. The false keeps the usage text
        // from being shown.
        parsed.ok = parser.Parse(false) == 0;
        delete wxMessageOutput::Set(previous);  // the parser may have made one of its own
    }
    if (parsed.ok)
        parsed.values = ReadCommandLineSettings(parser, set, parsed.settings);
    return parsed;
}

// One command line and the settings it must give; both programs are held to the same row.
struct Case {
    const char* name;
    std::vector<std::string> args;
    HeaderType headerType;
    uint32_t segmentSize;
    uint32_t gapSize;
    bool segmented, reverse, skipFirst, skipEverySecond;
    const char* input;   ///< relative to the current folder, or empty
    const char* output;  ///< relative to the current folder, or empty
};

// Rows that name no size expect the defaults, 8040 and 152. Types 1 and 2 select JFIF and EXIF,
// while 3 and -1 leave Any. A negative size wraps to 32 bits: -5 becomes 4294967296 - 5 =
// 4294967291.
const Case kCases[] = {
    {"Nothing", {}, HeaderType::Any, 8040, 152, false, false, false, false, "", ""},
    {"ShortSwitches", {"-j", "2", "-s", "-b", "4096", "-g", "0", "-r", "-h1", "-h2", "in.bin", "out.jpg"},
     HeaderType::EXIF, 4096, 0, true, true, true, true, "in.bin", "out.jpg"},
    {"LongSwitches", {"--jpeg-type=1", "--block-size=512", "--gap-size=12", "--segmented", "--reverse",
                      "--headerskip1", "--headerskip2", "in.bin"},
     HeaderType::JFIF, 512, 12, true, true, true, true, "in.bin", ""},
    {"TypeThreeIgnored", {"-j", "3", "in.bin"}, HeaderType::Any, 8040, 152, false, false, false, false, "in.bin", ""},
    {"NegativeTypeIgnored", {"-j", "-1"}, HeaderType::Any, 8040, 152, false, false, false, false, "", ""},
    {"NegativeSizesWrap", {"-b", "-5", "-g", "-1"}, HeaderType::Any, 4294967291u, 4294967295u, false, false, false, false, "", ""},
    {"EmptyParametersNameNoFile", {"", ""}, HeaderType::Any, 8040, 152, false, false, false, false, "", ""},
    {"DotsResolved", {"./sub/../in.bin", "./out.jpg"}, HeaderType::Any, 8040, 152, false, false, false, false, "in.bin", "out.jpg"},
};

// Paths are expected to come out absolute: in the folder /a, "in.bin" gives "/a/in.bin". An empty
// name stays empty and does not turn into the folder itself.
wxString Expected(const char* relative)
{
    return *relative ? wxFileName::GetCwd() + "/" + relative : wxString();
}

}  // namespace

TEST(CommandLineSettings, BothProgramsReadTheSharedSwitchesAlike)
{
    for (const Case& c : kCases) {
        for (SwitchSet set : {SwitchSet::Console, SwitchSet::Desktop}) {
            SCOPED_TRACE(std::string(c.name) + (set == SwitchSet::Console ? " (console)" : " (desktop)"));
            const Parsed p = Parse(c.args, set);
            // A refused line ends the whole test, so later rows are not tried.
            ASSERT_TRUE(p.ok);
            EXPECT_EQ(p.settings.headerType, c.headerType);
            EXPECT_EQ(p.settings.segmentSize, c.segmentSize);
            EXPECT_EQ(p.settings.gapSize, c.gapSize);
            EXPECT_EQ(p.settings.segmented, c.segmented);
            EXPECT_EQ(p.settings.reverseOrder, c.reverse);
            EXPECT_EQ(p.settings.skipFirstHeader, c.skipFirst);
            EXPECT_EQ(p.settings.skipEverySecondHeader, c.skipEverySecond);
            EXPECT_EQ(p.settings.inputPath, Expected(c.input));
            EXPECT_EQ(p.settings.outputPath, Expected(c.output));
            // A path counts as given only if it is not empty: the row with two empty parameters
            // expects false for both.
            EXPECT_EQ(p.values.inputGiven, *c.input != 0);
            EXPECT_EQ(p.values.outputGiven, *c.output != 0);
            // No row uses these three switches, so they must stay off under either table.
            EXPECT_FALSE(p.settings.completeOnly);
            EXPECT_FALSE(p.settings.quiet);
            EXPECT_FALSE(p.settings.progressBar);
        }
    }
}

TEST(CommandLineSettings, SizesKeepWhatWasTypedForTheRefusal)
{
    // 4294967296 is 2^32, one more than 32 bits can hold. The values keep the number as typed, so
    // a caller can still refuse what the 32-bit settings field could not show.
    const Parsed p = Parse({"-b", "4294967296", "-g", "-5"}, SwitchSet::Console);
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.values.blockSize.given);
    EXPECT_EQ(p.values.blockSize.value, 4294967296L);
    EXPECT_FALSE(FitsSize(p.values.blockSize));
    EXPECT_EQ(p.values.gapSize.value, -5);
    EXPECT_FALSE(FitsSize(p.values.gapSize));
    // An option that was not given has nothing to refuse.
    EXPECT_TRUE(FitsSize(NumberOption{}));
}

TEST(CommandLineSettings, ReserveOfFreeSpace)
{
    // A reserve of -1 stands for the default. Suffixes are binary, so 64M is 64 * 2^20 = 67108864
    // bytes. A reserve that cannot be used keeps -1 and adds one problem, while the parse itself
    // still succeeds.
    const struct { std::vector<std::string> args; int64_t reserve; bool refused; } cases[] = {
        {{"in.bin"}, -1, false},  // the default: the larger of 1 GiB and 2 %
        {{"--reserve", "0", "in.bin"}, 0, false},
        {{"--reserve=64M", "in.bin"}, int64_t(64) << 20, false},
        {{"-k", "3G", "in.bin"}, int64_t(3) << 30, false},
        {{"--reserve", "lots", "in.bin"}, -1, true},
        {{"--reserve", "-5", "in.bin"}, -1, true},
    };
    for (const auto& c : cases) {
        const Parsed p = Parse(c.args, SwitchSet::Console);
        ASSERT_TRUE(p.ok) << c.args[0];
        EXPECT_EQ(p.settings.reserveBytes, c.reserve) << c.args[0];
        EXPECT_EQ(p.values.problems.size(), c.refused ? 1u : 0u) << c.args[0];
    }
    // The desktop table does not know the switch, so here the parser itself refuses the line.
    EXPECT_FALSE(Parse({"--reserve", "1G", "in.bin"}, SwitchSet::Desktop).ok);
}

TEST(CommandLineSettings, CompleteOnlyQuietAndBarAreConsoleSwitches)
{
    const Parsed console = Parse({"-c", "-q", "-p", "in.bin"}, SwitchSet::Console);
    ASSERT_TRUE(console.ok);
    EXPECT_TRUE(console.settings.completeOnly);
    EXPECT_TRUE(console.settings.quiet);
    EXPECT_TRUE(console.settings.progressBar);
    // The long form must set the same field as -p.
    EXPECT_TRUE(Parse({"--bar", "in.bin"}, SwitchSet::Console).settings.progressBar);
    for (const char* consoleOnly : {"-c", "-q", "-p", "--bar"})
        EXPECT_FALSE(Parse({consoleOnly, "in.bin"}, SwitchSet::Desktop).ok) << consoleOnly;
}

TEST(CommandLineSettings, RejoiningPiecesAndItsBounds)
{
    // The defaults are a reach of 4096 clusters or 64 MiB, 65536 tries and 1 GiB of work. "100,1M"
    // replaces both halves of the reach, and "8" only the count. A bad value leaves its setting
    // whole: "10," does not put 10 into the reach. Switches that do not go together, such as -F
    // and -s, are still stored, with one problem beside them.
    const struct {
        std::vector<std::string> args;
        bool fragments;
        uint32_t cluster;
        uint64_t reachClusters, reachBytes, tries, bytes;
        const char* problem;  ///< a word of the one problem, or null
    } cases[] = {
        {{"in.bin"}, false, 0, 4096, 64u << 20, 65536, 1u << 30, nullptr},
        {{"-F", "in.bin"}, true, 0, 4096, 64u << 20, 65536, 1u << 30, nullptr},
        {{"-F", "--cluster", "4K", "--reach", "100,1M", "--fragment-work", "50", "in.bin"}, true, 4096, 100, 1u << 20,
         50, 1u << 30, nullptr},
        {{"--fragments", "-C", "1M", "--reach=8", "in.bin"}, true, 1u << 20, 8, 64u << 20, 65536, 1u << 30, nullptr},
        {{"-F", "--cluster", "1000", "in.bin"}, true, 0, 4096, 64u << 20, 65536, 1u << 30, "power of two"},
        {{"-F", "--cluster", "256", "in.bin"}, true, 0, 4096, 64u << 20, 65536, 1u << 30, "power of two"},
        {{"-F", "--cluster", "2M", "in.bin"}, true, 0, 4096, 64u << 20, 65536, 1u << 30, "power of two"},
        {{"-F", "--reach", "0", "in.bin"}, true, 0, 4096, 64u << 20, 65536, 1u << 30, "N,SIZE"},
        {{"-F", "--reach", "10,", "in.bin"}, true, 0, 4096, 64u << 20, 65536, 1u << 30, "N,SIZE"},
        {{"-F", "--fragment-work", "x,1G", "in.bin"}, true, 0, 4096, 64u << 20, 65536, 1u << 30, "N,SIZE"},
        {{"--cluster", "4K", "in.bin"}, false, 4096, 4096, 64u << 20, 65536, 1u << 30, "go with -F"},
        {{"-F", "-s", "in.bin"}, true, 0, 4096, 64u << 20, 65536, 1u << 30, "segmented"},
        {{"-F", "-D", "in.bin"}, true, 0, 4096, 64u << 20, 65536, 1u << 30, "database"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        const Parsed p = Parse(c.args, SwitchSet::Console);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.settings.fragments, c.fragments);
        EXPECT_EQ(p.settings.clusterSize, c.cluster);
        EXPECT_EQ(p.settings.reachClusters, c.reachClusters);
        EXPECT_EQ(p.settings.reachBytes, c.reachBytes);
        EXPECT_EQ(p.settings.fragmentTries, c.tries);
        EXPECT_EQ(p.settings.fragmentBytes, c.bytes);
        if (c.problem) {
            // Asserted first because the next line reads element 0.
            ASSERT_EQ(p.values.problems.size(), 1u);
            EXPECT_NE(p.values.problems[0].Find(c.problem), wxNOT_FOUND) << p.values.problems[0];
        } else {
            EXPECT_TRUE(p.values.problems.empty());
        }
    }
    // The desktop program has its check box instead.
    for (const char* consoleOnly : {"-F", "--cluster=4K", "--reach=8", "--fragment-work=8"})
        EXPECT_FALSE(Parse({consoleOnly, "in.bin"}, SwitchSet::Desktop).ok) << consoleOnly;
}

}  // namespace salvora
