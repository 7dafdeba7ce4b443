// Salvoracmd: recovers the JPEG images buried in a file, from the console.

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <vector>
#include <wx/init.h>
#include <wx/log.h>

#include "ArgumentEncoding.h"
#include "CommandLineSettings.h"
#include "PartRun.h"
#include "BarProgress.h"
#include "ConsoleProgress.h"
#include "ExtractionRun.h"
#include "FilePaths.h"
#include "Interruption.h"
#include "StartUp.h"
#include "TickThread.h"

using namespace salvora;

namespace {

// Twice per interval of the fastest line (ten a second), so the line keeps
// its pace even when a report comes just after a tick.
constexpr std::chrono::milliseconds kBarTick(50);

void RunWithBar(const ExtractionSettings& settings, ExtractionCounters& counters, const wxString& outputBase)
{
    BarProgress bar(counters, stdout, BarProgress::DisplayFor(stdout));
    BarLog log(bar);  // every message ends the open line first, so none lands inside it
    wxString summary;
    {
        TickThread ticker(kBarTick, [&bar] { bar.RequestUpdate(); });
        bar.Start();
        summary = RunExtraction(settings, counters, outputBase, bar);
    }
    bar.Finish(summary);
}

// Salvoracmd --merge OUTPUT REPORT...: the parts' outputs and reports
// become one run's; the summary as that run prints it.
int MergeFromCommandLine(int argc, char** argv)
{
    if (argc < 4) {
        wxLogError("***--merge needs the output the parts wrote to and their reports: "
                   "Salvoracmd --merge OUTPUT REPORT...\n");
        return 1;
    }
    std::vector<wxString> reports;
    for (int i = 3; i < argc; ++i)
        reports.push_back(NormalisedPath(wxString::FromUTF8(argv[i])));
    const MergeOutcome outcome = MergeParts(NormalisedPath(wxString::FromUTF8(argv[2])), reports);
    if (!outcome.done)
        return 1;
    std::printf("%s\n", static_cast<const char*>(outcome.summary.utf8_str()));
    std::printf("Report: %s\n", static_cast<const char*>(outcome.reportPath.utf8_str()));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    ReadArgumentsAsUtf8();
    wxInitializer library(argc, argv);
    if (!library.IsOk()) {
        fputs("Failed to initialize the wxWidgets library, aborting.", stderr);
        return -1;
    }

    // A reader of the progress output that goes away (a pipe into "head")
    // must not kill the run halfway through an image: the run goes on and
    // only the progress output is lost.
    signal(SIGPIPE, SIG_IGN);
    CatchInterruptions();

    if (argc >= 2 && std::strcmp(argv[1], "--merge") == 0)
        return MergeFromCommandLine(argc, argv);

    ExtractionSettings settings;
    const StartUp startUp = ReadCommandLine(argc, argv, settings);
    if (!startUp.run)
        return startUp.exitStatus;

    const wxString outputBase = RemoveExtension(settings.outputPath);
    ExtractionCounters counters;
    if (settings.progressBar && !settings.quiet) {
        RunWithBar(settings, counters, outputBase);
    } else {
        ConsoleProgress progress(settings, counters);
        progress.Start();
        const wxString summary = RunExtraction(settings, counters, outputBase, progress);
        progress.Finish(summary);
    }
    // As shells expect of a program ended by a signal: 128 + its number.
    if (const int signal = InterruptionSignal())
        return 128 + signal;
    return 0;
}
