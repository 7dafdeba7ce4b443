// A minimal front end over the engine for the benchmark: the run exactly as
// the console program makes it, with hooks that do nothing, so the time
// measured is the engine's own. Takes the console program's switches that
// change what the engine does:
//   bench_driver [-j N] [-c] [-s] [-r] [-b S] [-g G] [-p] [-q] input output
// -p counts progress calls (printed to standard error at the end) instead of
// ignoring them, to show how often the hook is reached.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <wx/filename.h>
#include <wx/init.h>

#include "ExtractionRun.h"
#include "FilePaths.h"

using namespace salvora;

namespace {

class QuietHooks : public RunHooks {
public:
    explicit QuietHooks(bool count_) : count(count_) {}
    void ReportProgress(int64_t) override
    {
        if (count)
            ++calls;
    }
    bool count;
    long long calls = 0;
};

int Usage()
{
    std::fprintf(stderr, "usage: bench_driver [-j N] [-c] [-s] [-r] [-b S] [-g G] [-p] [-q] input output\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer library(argc, argv);
    if (!library.IsOk())
        return -1;

    ExtractionSettings settings;
    bool countCalls = false;
    const char* paths[2] = {nullptr, nullptr};
    int nPaths = 0;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(a, "-c")) settings.completeOnly = true;
        else if (!std::strcmp(a, "-s")) settings.segmented = true;
        else if (!std::strcmp(a, "-r")) settings.reverseOrder = true;
        else if (!std::strcmp(a, "-p")) countCalls = true;
        else if (!std::strcmp(a, "-q")) continue;  // the hooks are quiet anyway
        else if (!std::strcmp(a, "-j") && hasValue) settings.headerType = static_cast<HeaderType>(std::atoi(argv[++i]));
        else if (!std::strcmp(a, "-b") && hasValue) settings.segmentSize = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (!std::strcmp(a, "-g") && hasValue) settings.gapSize = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (a[0] != '-' && nPaths < 2) paths[nPaths++] = a;
        else return Usage();
    }
    if (nPaths != 2)
        return Usage();

    wxFileName input(wxString::FromUTF8(paths[0]));
    wxFileName output(wxString::FromUTF8(paths[1]));
    input.MakeAbsolute();
    output.MakeAbsolute();
    settings.inputPath = input.GetFullPath();
    settings.outputPath = output.GetFullPath();

    ExtractionCounters counters;
    QuietHooks hooks(countCalls);
    const wxString summary = RunExtraction(settings, counters, RemoveExtension(settings.outputPath), hooks);
    std::printf("\n%s\n", static_cast<const char*>(summary.utf8_str()));
    if (countCalls)
        std::fprintf(stderr, "progress calls: %lld\n", hooks.calls);
    return 0;
}
