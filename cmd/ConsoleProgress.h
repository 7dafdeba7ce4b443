#pragma once
// The console program's side of a run: a dot for every progress report, a
// progress line at most every five seconds, and the closing summary.

#include <cstdio>
#include <ctime>
#include <wx/datetime.h>
#include <wx/string.h>

#include "ExtractionSettings.h"
#include "RunHooks.h"

namespace salvora {

class ConsoleProgress : public RunHooks {
public:
    /// Whole seconds of the local clock.
    using Clock = time_t (*)();

    ConsoleProgress(const ExtractionSettings& settings, const ExtractionCounters& counters,
                    FILE* out = stdout, Clock clock = &CurrentTime);

    /// Sets the first progress line due five seconds from now; call just before the run.
    void Start();

    /// Called by the run hundreds of thousands of times per GiB: a buffered
    /// dot, a clock read and, now and then, a line or a flush.
    void ReportProgress(int64_t position) override;

    /// True once Ctrl-C or SIGTERM asked the run to stop.
    bool IsCancelled() override;

    /// Writes "\n<summary>\n", in quiet mode too, and flushes.
    void Finish(const wxString& summary);

    /// "\nProgress: %i%%, Headers: %i,  Files: %i,  Complete files: %i.\n"; never 100%.
    static wxString ProgressLine(int64_t position, const ExtractionCounters& counters);

private:
    static time_t CurrentTime();
    void FlushNowAndThen();

    const ExtractionSettings& settings;
    const ExtractionCounters& counters;
    FILE* out;
    Clock clock;
    wxDateTime nextProgressTime;
    int64_t nextFlushMs = 0;
};

}  // namespace salvora
