#pragma once
// The console program's progress for a person (--bar): on a terminal one
// line rewritten in place at most ten times a second; otherwise a plain line
// at most every five seconds, so a log stays readable. Either way a closing
// line when the run ends, then the summary as in every other mode.
//
// The run calls ReportProgress once per 4092 bytes scanned, so that call
// only notes the position and looks at a flag; the clock is read and the
// line made only when a ticker (another thread) has raised the flag.

#include <atomic>
#include <cstdio>
#include <wx/log.h>
#include <wx/string.h>

#include "ExtractionSettings.h"
#include "ProgressFormat.h"
#include "RunHooks.h"

namespace salvora {

class BarProgress : public RunHooks {
public:
    /// The line's fields: "42.3%", "846 GiB of 1.82 TiB", "112 MiB/s, 2h 51m
    /// left", "headers 1204", "kept 1180", "complete 1102" and, once there is
    /// one, the name of the file being written ("pics00431.jpg").
    enum class Display {
        Terminal,  ///< "\r" + the fields apart by two blanks, padded over the previous line
        Lines      ///< "Progress: " + the fields apart by " | " + "\n"
    };
    /// Seconds on a clock that never goes back.
    using Clock = double (*)();
    /// The width of the terminal out writes to.
    using Columns = int (*)(FILE* out);

    BarProgress(const ExtractionCounters& counters, FILE* out, Display display, Clock clock = &MonotonicSeconds,
                Columns columns = &TerminalColumns);

    /// Terminal when out is one, Lines otherwise.
    static Display DisplayFor(FILE* out);

    /// Notes the start of the run (for the closing line's time).
    void Start();

    /// May be called from any thread: the next progress report updates the line.
    void RequestUpdate() { updateDue.store(true, std::memory_order_relaxed); }

    void ReportProgress(int64_t position) override
    {
        lastPosition = position;
        if (updateDue.load(std::memory_order_relaxed))
            Update();
    }

    /// True once Ctrl-C or SIGTERM has asked the run to stop, as in every
    /// other mode; the closing line then says where the run stopped.
    bool IsCancelled() override;

    /// The name shown is the output being written; a long image is walked
    /// without progress reports, so the line is updated here too.
    void ImageStarted(int64_t offset, const wxString& name) override;

    /// Called before any message is printed: a line left open on the
    /// terminal is ended first, so the message starts on a line of its own.
    /// An error also means the run did not scan to the end.
    void MessageComing(wxLogLevel level);

    /// The closing line (when anything was scanned), then "\n<summary>\n" as
    /// the other modes end, and a flush. A run with a summary and no error
    /// scanned its whole input: its closing line says 100%.
    void Finish(const wxString& summary);

private:
    static double MonotonicSeconds();
    static int TerminalColumns(FILE* out);
    void Update();
    // Writes the line for this position; timing is the third field.
    void Show(int64_t position, bool finished, const wxString& timing);
    void Draw(wxString line);

    const ExtractionCounters& counters;
    FILE* out;
    Display display;
    Clock clock;
    Columns columns;

    std::atomic<bool> updateDue{true};  // the first report shows the line at once
    int64_t lastPosition = -1;          // -1 until the first report
    wxString imageName;
    RecentRate rate;
    double startSeconds = 0;
    double lastShown = -1e9;
    size_t shownWidth = 0;  // characters of the line now on the terminal, 0 when none is open
    bool errorSeen = false;
    bool cancelled = false;
};

/// While it lives, every log message goes through bar.MessageComing before
/// it reaches the log target that was active (and still writes the text).
class BarLog : public wxLog {
public:
    explicit BarLog(BarProgress& bar);
    ~BarLog() override;
    BarLog(const BarLog&) = delete;
    BarLog& operator=(const BarLog&) = delete;

    void Flush() override;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    BarProgress& bar;
    wxLog* previous;
};

}  // namespace salvora
