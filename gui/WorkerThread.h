#pragma once
// The desktop program's extraction run: a detached thread that runs the
// engine on a copy of the window's settings, reports progress into the run
// state it shares with the window and tells the window with one event when
// it is done.

#include <cstdint>
#include <wx/string.h>
#include <wx/thread.h>

#include "ExtractionSettings.h"
#include "RunHooks.h"

class wxEvtHandler;

namespace salvora {

class RunState;

/// The percent shown while scanning: position / inputLength * 100, rounded
/// down, kept within 1..99 (0 and 100 are reserved for "not started" and the
/// final result).
int ProgressPercent(int64_t position, int64_t inputLength);

/// "Headers: %i,  Files: %i,  Complete files: %i."
wxString ProgressText(const ExtractionCounters& counters);

/// What the result text says of a run kept on one thread: the reason, as
/// the console program words it, in the window's words.
wxString OneThreadText(const wxString& why);

/// The desktop hooks of a run: progress goes to the run state's status (text
/// and percent, when they change) and position (every report, for the speed
/// the window works out), each image's record to its records, and the run
/// stops when the user pressed Cancel or the thread is asked to end.
class WorkerHooks : public RunHooks {
public:
    WorkerHooks(RunState& run, wxThread* thread, const ExtractionCounters& counters);

    void ReportProgress(int64_t position) override;
    bool IsCancelled() override;
    void ImageDone(const ImageRecord& record) override;
    bool OneThreadOnly(const wxString& why) override;

    /// Why the run used one thread when the window asked for more, else empty.
    wxString oneThreadReason;

private:
    RunState& run;
    wxThread* thread;
    const ExtractionCounters& counters;
    // What was last sent, so the hot path (one call per 4092 bytes scanned)
    // formats and sends only when something the user can see has changed.
    int sentPercent = -1;
    ExtractionCounters sent;
};

class WorkerThread : public wxThread {
public:
    /// A detached thread reporting into run and, with its completion event,
    /// to owner; run waits for the thread before either goes.
    WorkerThread(wxEvtHandler* owner, RunState& run);
    ~WorkerThread() override;

    ExtractionCounters counters;
    ExtractionSettings settings;  ///< the window's settings, copied before Run()
    wxString outputBase;
    wxEvtHandler* owner;
    RunState& run;
    wxString resultText;

protected:
    ExitCode Entry() override;
};

}  // namespace salvora
