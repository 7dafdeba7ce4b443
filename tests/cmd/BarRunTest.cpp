// The console program with --bar, run as a process: on a terminal one line
// rewritten in place, through a pipe plain lines, with -q only the summary;
// the files, the summary and the exit status as without it; an error during
// the run on a line of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "CmdTestSupport.h"
#include "Containers.h"
#include "FileBytes.h"
#include "OutputCheck.h"
#include "ProgramRun.h"
#include "TempFolder.h"

namespace salvora {

namespace {

std::string TwoImages()
{
    return Container().Filler(777).Put(ReadFixture("baseline.jpg")).Filler(50000).Put(ReadFixture("restart.jpg"))
        .Filler(500).Bytes();
}

void ExpectBothImages(const TempFolder& folder)
{
    ExpectFiles(folder, {"in.bin"},
                {{"out00001.jpg", ReadFixture("baseline.jpg")}, {"out00002.jpg", ReadFixture("restart.jpg")}});
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

TEST(Bar, OnATerminalTheLineIsRewrittenInPlaceWithoutDots)
{
    TempFolder folder;
    folder.Write("in.bin", TwoImages());
    RunOptions options;
    options.onTerminal = true;
    const ProgramResult r = RunSalvoracmd({"--bar", "in.bin", "out.jpg"}, folder.Path(), options);
    EXPECT_EQ(r.exitStatus, 0);
    // The first report shows the line, the end shows it once more: two
    // rewrites at least, and no dot-mode output at all.
    EXPECT_GE(std::count(r.out.begin(), r.out.end(), '\r'), 2) << r.out;
    EXPECT_EQ(r.out.find(".."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Progress:"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(0, 7), "\r0.0%  ") << r.out;
    // The closing line, ended, then the summary exactly as in every mode.
    ASSERT_TRUE(EndsWith(r.out, "\n" + SummaryOutput(2, 2, 2))) << r.out;
    const std::string closing = r.out.substr(r.out.rfind('\r') + 1);
    EXPECT_EQ(closing.substr(0, 8), "100.0%  ") << r.out;
    EXPECT_NE(closing.find("headers 2  kept 2  complete 2  out00002.jpg"), std::string::npos) << r.out;
    ExpectBothImages(folder);
}

TEST(Bar, ThroughAPipeItWritesPlainLines)
{
    for (const char* name : {"--bar", "-p"}) {
        SCOPED_TRACE(name);
        TempFolder folder;
        folder.Write("in.bin", TwoImages());
        const ProgramResult r = RunSalvoracmd({name, "in.bin", "out.jpg"}, folder.Path());
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
        // A run this short has no line on the way (one every five seconds),
        // only the closing one.
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 5u) << r.out;
        EXPECT_EQ(lines[0].substr(0, 19), "Progress: 100.0% | ") << r.out;
        EXPECT_TRUE(EndsWith(lines[0], " | headers 2 | kept 2 | complete 2 | out00002.jpg")) << r.out;
        EXPECT_EQ(r.out.substr(lines[0].size() + 1), SummaryOutput(2, 2, 2));
        ExpectBothImages(folder);
    }
}

TEST(Bar, QuietLeavesOnlyTheSummary)
{
    for (bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "pipe");
        TempFolder folder;
        folder.Write("in.bin", TwoImages());
        RunOptions options;
        options.onTerminal = terminal;
        const ProgramResult r = RunSalvoracmd({"--bar", "-q", "in.bin", "out.jpg"}, folder.Path(), options);
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.out, SummaryOutput(2, 2, 2));
        ExpectBothImages(folder);
    }
}

TEST(Bar, AnErrorDuringTheRunIsOnALineOfItsOwn)
{
    TempFolder folder;
    folder.Write("in.bin", TwoImages());
    folder.MakeFolder("out00001.jpg");  // a folder where the first output file should go
    RunOptions options;
    options.onTerminal = true;
    const ProgramResult r = RunSalvoracmd({"--bar", "in.bin", "out.jpg"}, folder.Path(), options);
    EXPECT_EQ(r.exitStatus, 0);
    const std::vector<std::string> lines = Lines(r.out);
    const auto error = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Failed to open file") != std::string::npos;
    });
    ASSERT_NE(error, lines.end()) << r.out;
    EXPECT_EQ(*error, "Error: Error - Failed to open file:") << r.out;
    ASSERT_NE(error, lines.begin());
    EXPECT_EQ((error - 1)->substr(0, 7), "\r0.0%  ") << r.out;  // the line that was showing, ended
    ASSERT_NE(error + 1, lines.end());
    EXPECT_EQ(*(error + 1), folder / "out00001.jpg");
    // The closing line says where the run stopped; the summary follows as always.
    EXPECT_NE(r.out.find("stopped after"), std::string::npos) << r.out;
    EXPECT_TRUE(EndsWith(r.out, "\n" + SummaryOutput(1, 0, 0))) << r.out;
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"in.bin"});
}

}  // namespace salvora
