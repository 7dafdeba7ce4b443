#include "StartUp.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <wx/cmdline.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "BeforeRun.h"
#include "CommandLineSettings.h"
#include "ExtractionRun.h"
#include "FilePaths.h"
#include "InputOpener.h"
#include "Interruption.h"
#include "PartRun.h"
#include "VolumeListing.h"
#include "SwitchTable.h"
#include "VersionSwitch.h"

namespace salvora {

namespace {

constexpr StartUp kRun{true, 0};
constexpr StartUp kUsageShown{false, 0};
constexpr StartUp kRefused{false, 1};

wxString Shown(const salvora::NumberOption& option, uint32_t stored)
{
    return option.given ? wxString::Format("%ld", option.value) : wxString::Format("%u", stored);
}

// A segmented run needs sizes that fit 32 bits as given (a negative number
// would wrap to a size near 4 GiB) and a gap smaller than the block; with
// anything else no segment has a usable byte and the run could only write
// empty or broken files.
bool SegmentSizesUsable(const ExtractionSettings& settings, const salvora::NumberOption& block,
                        const salvora::NumberOption& gap)
{
    bool ordered;
    {
        wxLogNull quiet;  // the engine's own wording is replaced by the message below
        ordered = CheckSegmentSettings(settings);
    }
    if (ordered && salvora::FitsSize(block) && salvora::FitsSize(gap))
        return true;
    wxLogError("***Segment sizes not usable: block size %s, gap size %s.\n"
               "Both must be from 0 to 4294967295 bytes, and the block must be at least 2 bytes larger than the gap.\n",
               Shown(block, settings.segmentSize), Shown(gap, settings.gapSize));
    return false;
}

// A resumed run writes on in the report it goes on from, with the settings
// that report was written with; anything else is refused before any file is
// touched.
bool ReadyToResume(ExtractionSettings& settings, const wxString& report)
{
    if (settings.reportPath != report) {
        wxLogError("***--resume goes on in its own report; --report names another file.\n");
        return false;
    }
    const OpenedInput input = OpenInput(settings.inputPath);
    if (!input.source)
        return false;
    return ReadResumePoint(report, settings, *input.source, input.length, settings.resume,
                           [] { return InterruptionSignal() != 0; });
}

// The command line as a shell would take it back: each argument in single
// quotes where it holds anything but plain characters.
wxString CommandLineText(int argc, char** argv)
{
    wxString text;
    for (int i = 0; i < argc; ++i) {
        wxString arg = wxString::FromUTF8(argv[i]);
        if (arg.empty() || arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./=:,+@%") != wxString::npos) {
            arg.Replace("'", "'\\''");
            arg = "'" + arg + "'";
        }
        if (i > 0)
            text += ' ';
        text += arg;
    }
    return text;
}

}  // namespace

StartUp ReadCommandLine(int argc, char** argv, ExtractionSettings& settings)
{
    // "--by-date" takes its value optionally: alone it is "--by-date=plain"
    // (the parser knows only options whose value is required).
    std::vector<std::string> args(argv, argv + argc);
    std::vector<char*> parsedArgs;
    for (std::string& arg : args) {
        if (arg == "--by-date")
            arg = "--by-date=plain";
        parsedArgs.push_back(&arg[0]);
    }
    parsedArgs.push_back(nullptr);
    wxCmdLineParser parser(argc, parsedArgs.data());
    DescribeSwitches(parser);
    int parsed;
    {
        // Only the log is off: the parser's complaints still reach standard
        // error through the message output, ahead of the usage text.
        wxLogNull quiet;
        parsed = parser.Parse(false);
    }
    if (parsed != 0 || parser.Found("h") || argc <= 1) {
        ShowUsage(parser);
        return kUsageShown;
    }
    if (parser.Found("version")) {
        std::fputs(VersionLine("Salvoracmd").c_str(), stdout);
        return kUsageShown;
    }

    const salvora::CommandLineValues values =
        salvora::ReadCommandLineSettings(parser, salvora::SwitchSet::Console, settings);

    if (values.inputGiven && !wxFileName::Exists(settings.inputPath, wxFILE_EXISTS_ANY)) {
        wxLogError("***Input file not found.\n%s\n", settings.inputPath);
        return kRefused;
    }
    if (parser.Found("L")) {
        if (settings.inputPath.empty()) {
            wxLogError("***Input file name is required.\n");
            return kRefused;
        }
        wxString table;
        if (!ListVolumes(settings.inputPath, table))
            return kRefused;
        std::fputs(table.utf8_str(), stdout);
        return kUsageShown;
    }
    if (!values.outputGiven)
        settings.outputPath = salvora::NormalisedPath("output.jpg");

    if (settings.inputPath.empty()) {
        wxLogError("***Input file name is required.\n");
        return kRefused;
    }

    // wxIsWritable alone would pass a writable regular file standing where
    // the folder should be; every output name would then fail to open.
    const wxString folder = wxFileName(settings.outputPath).GetPath(wxPATH_GET_VOLUME);
    if (!wxDirExists(folder) || !wxIsWritable(folder)) {
        wxLogError("***Output folder is not writable.\n%s\n", settings.outputPath);
        return kRefused;
    }

    if (settings.sqlite && settings.segmented) {
        wxLogError("***--sqlite follows the database's own page chains; it does not combine with -s.\n");
        return kRefused;
    }
    if (settings.sqlite && settings.unallocated) {
        wxLogError("***--unallocated looks in the free space of file systems; a database run (--sqlite) reads "
                   "the database's own free space.\n");
        return kRefused;
    }
    if (settings.sqlite && values.resumeGiven) {
        wxLogError("***--resume cannot go on with a database run (--sqlite): start it again.\n");
        return kRefused;
    }
    if (settings.segmented && !SegmentSizesUsable(settings, values.blockSize, values.gapSize))
        return kRefused;

    for (const wxString& problem : values.problems)
        wxLogError("***%s\n", problem);
    if (!values.problems.empty())
        return kRefused;

    if (settings.reportOnly && settings.reportPath.empty()) {
        wxLogError("***--report-only needs --report <file>: without a report it would leave no trace.\n");
        return kRefused;
    }
    if (values.hashGiven && settings.reportPath.empty()) {
        wxLogError("***--hash chooses the digests of the report: it needs --report <file>.\n");
        return kRefused;
    }
    if (settings.skipDuplicates && (settings.reportHashes & kHashSha256) == 0) {
        wxLogError("***--skip-duplicates finds duplicates by their SHA-256, and a resumed run reads them from the "
                   "report: give --hash with sha256 among its names.\n");
        return kRefused;
    }
    if (values.mergeGiven) {
        wxLogError("***--merge comes first on the line: Salvoracmd --merge OUTPUT REPORT...\n");
        return kRefused;
    }
    if (settings.part.active) {
        settings.resume.active = values.resumeGiven;
        const wxString refusal = PartRefusal(settings);
        settings.resume.active = false;
        if (!refusal.empty()) {
            wxLogError("***%s\n", refusal);
            return kRefused;
        }
        if (settings.reportPath.empty()) {
            wxLogError("***--part needs --report <file>: the merge joins the parts by their reports.\n");
            return kRefused;
        }
        const OpenedInput input = OpenInput(settings.inputPath);
        if (!input.source || !PartFitsInput(settings.part, input.length))
            return kRefused;
    }
    if (values.resumeGiven && !ReadyToResume(settings, values.resumeReport))
        return kRefused;
    if (!settings.reportPath.empty() && !ReportPathUsable(settings))
        return kRefused;
    if (!settings.reportPath.empty())
        settings.commandLine = CommandLineText(argc, argv);
    if (!settings.sqlite && FileStartsWithSqliteHeader(settings.inputPath))
        std::fputs("The input is an SQLite database: --sqlite (-D) reassembles the pictures stored in it, "
                   "live and deleted.\n", stderr);
    return kRun;
}

}  // namespace salvora
