// Salvoracmd: recovers the JPEG images buried in a file, from the console.

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <wx/init.h>

#include "BarProgress.h"
#include "FileCommon.h"
#include "ConsoleProgress.h"
#include "ExtractionRun.h"
#include "Interruption.h"
#include "StartUp.h"
#include "TickThread.h"

using namespace salvora;

namespace {

// File names here are UTF-8 by convention, but a program started without a
// locale (from cron, in a bare container) would read its arguments as ASCII:
// an input named "bild_ä.bin" would then be "not found". In the C locale
// only the character set changes; dates and numbers stay as they are.
void ReadArgumentsAsUtf8()
{
    if (!setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") != 0)
        return;
    // The library sets the locale from the environment when it starts.
    setenv("LC_CTYPE", "C.UTF-8", 1);
    if (getenv("LC_ALL"))
        setenv("LC_ALL", "C.UTF-8", 1);
}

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

    ExtractionSettings settings;
    const StartUp startUp = ReadCommandLine(argc, argv, settings);
    if (!startUp.run)
        return startUp.exitStatus;

    const wxString outputBase = RemoveExtension(settings.outputPath);
    ExtractionCounters counters;
    if (settings.progressBar && !settings.quiet) {
        RunWithBar(settings, counters, outputBase);
        return 0;
    }
    ConsoleProgress progress(settings, counters);
    progress.Start();
    const wxString summary = RunExtraction(settings, counters, outputBase, progress);
    progress.Finish(summary);
    // As shells expect of a program ended by a signal: 128 + its number.
    if (const int signal = InterruptionSignal())
        return 128 + signal;
    return 0;
}
