#pragma once
// What a run's worker thread and the window share, behind one lock: the
// status the progress dialog shows, where the scan is, the Cancel request,
// the records of the images for the results window, how the run ended, and
// whether the worker still runs. Every field is read and written under the
// lock, through the calls below, on whichever thread.
//
// The object outlives the worker: it belongs to the window, and its
// destructor (or StopAndWait) asks a running worker to stop and waits until
// the worker has let go of the window.

#include <cstdint>

#include <wx/string.h>
#include <wx/thread.h>

#include "ImageRecord.h"
#include "ResultStore.h"

namespace salvora {

class RunState {
public:
    /// What the progress dialog shows.
    struct Progress {
        wxString text;  ///< the counters line, empty before the first report
        int percent = 0;
        int64_t position = 0, length = 0;
    };
    /// How the run ended.
    struct Ending {
        bool cancelled = false;
        wxString firstError;  ///< the first message the run logged; empty for a success
    };

    RunState() = default;
    ~RunState() { StopAndWait(); }
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    // --- Main thread, around the worker ---
    /// Forgets the last run; the worker is not running.
    void Clear();
    /// Before the worker runs.
    void Started();
    /// Is the worker still using the window?
    bool IsRunning();
    /// Asks a running worker to stop and waits until it has let go of the
    /// window. The worker checks before each search, before each image and
    /// after each fruitless block; an image being copied is finished first.
    void StopAndWait();
    void RequestCancel();
    void SetPercent(int percent);
    Progress ReadProgress();
    Ending ReadEnding();
    /// The status text, which after the run is its result text, and empties it.
    wxString TakeStatusText();
    bool HasStatusText();
    /// The records of the run, leaving none behind.
    ResultStore TakeRecords();

    // --- Worker thread ---
    void SetStatus(const wxString& text, int percent);
    /// Where the scan is, of how many bytes (every progress report).
    void SetPosition(int64_t position, int64_t length);
    bool IsCancelRequested();
    void AddRecord(const ImageRecord& record);
    void End(bool cancelled, const wxString& firstError);
    /// After the worker's last use of the window (or on the main thread,
    /// when the worker could not be started).
    void Finished();

private:
    wxMutex lock;
    wxCondition finished{lock};
    bool running = false;
    bool cancelRequested = false;
    wxString statusText;
    int statusPercent = 0;
    int64_t position = 0, length = 0;
    ResultStore records;
    Ending ending;
};

}  // namespace salvora
