#pragma once
// How a run ended, as its report's last element says it: whether it reached
// the end of its input, was interrupted or stopped (and why), where a later
// run would go on from and the tallies it would go on with.

#include <cstdint>
#include <wx/string.h>

#include "ExtractionSettings.h"

namespace salvora {

struct RunEnd {
    /// "ended": the end of the input was reached; "interrupted": a signal
    /// or Cancel; "stopped": stop says why.
    enum class Status { Ended, Interrupted, Stopped };
    Status status = Status::Ended;
    RunStop stop = RunStop::None;
    int64_t position = 0;  ///< where a resumed run goes on from
    RunTally tally;        ///< the tallies a resumed run goes on with
};

/// How the run of these counters ended.
RunEnd RunEndOf(const ExtractionCounters& counters);

/// The status attribute's value: "ended", "interrupted" or "stopped".
const char* RunStatusName(RunEnd::Status status);

/// The stop attribute's value: "reserve", "write-error", "output-name",
/// "output-folder", "read-error"; empty for RunStop::None.
const char* RunStopName(RunStop stop);

/// The report's run_end element (one line, without indentation or line end).
wxString RunEndElement(const RunEnd& end, const wxString& endTime);

}  // namespace salvora
