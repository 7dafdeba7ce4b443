// Salvoracmd: recovers the JPEG images buried in a file, from the console.

#include <csignal>
#include <cstdio>
#include <wx/image.h>
#include <wx/init.h>

#include "../Common/FileCommon.h"
#include "ConsoleProgress.h"
#include "ExtractionRun.h"
#include "StartUp.h"

int main(int argc, char** argv)
{
    wxInitializer library(argc, argv);
    if (!library.IsOk()) {
        fputs("Failed to initialize the wxWidgets library, aborting.", stderr);
        return -1;
    }

    // The JPEG decoder behind the complete-only check; an image that fails to
    // decode must not print anything.
    wxInitAllImageHandlers();
    wxImage::SetDefaultLoadFlags(wxImage::GetDefaultLoadFlags() & ~wxImage::Load_Verbose);

    // A reader of the progress output that goes away (a pipe into "head")
    // must not kill the run halfway through an image: the run goes on and
    // only the progress output is lost.
    signal(SIGPIPE, SIG_IGN);

    ExtractionSettings settings;
    const StartUp startUp = ReadCommandLine(argc, argv, settings);
    if (!startUp.run)
        return startUp.exitStatus;

    const wxString outputBase = RemoveExtension(settings.outputPath);
    ExtractionCounters counters;
    ConsoleProgress progress(settings, counters);
    progress.Start();
    const wxString summary = RunExtraction(settings, counters, outputBase, progress);
    progress.Finish(summary);
    return 0;
}
