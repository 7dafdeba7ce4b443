/*
 * Turns the counters a run leaves behind into its RunEnd and writes that as the one-line run_end
 * element. RunEndOf picks the status, and RunEndElement puts it into words through RunStatusName
 * and RunStopName. Both name functions fall back to an empty string for a value outside their
 * enum.
 */
#include "RunEnd.h"

namespace salvora {

RunEnd RunEndOf(const ExtractionCounters& counters)
{
    RunEnd end;
    end.position = counters.positionReached;
    end.tally = counters.reachedTally;
    // Cancelling wins over a stop reason: with both set the run counts as interrupted and end.stop
    // stays None.
    if (counters.cancelled) {
        end.status = RunEnd::Status::Interrupted;
    } else if (counters.stop != RunStop::None) {
        end.status = RunEnd::Status::Stopped;
        end.stop = counters.stop;
    }
    return end;
}

const char* RunStatusName(RunEnd::Status status)
{
    switch (status) {
    case RunEnd::Status::Ended: return "ended";
    case RunEnd::Status::Interrupted: return "interrupted";
    case RunEnd::Status::Stopped: return "stopped";
    }
    return "";
}

const char* RunStopName(RunStop stop)
{
    switch (stop) {
    case RunStop::None: return "";
    case RunStop::Reserve: return "reserve";
    case RunStop::WriteError: return "write-error";
    case RunStop::OutputName: return "output-name";
    case RunStop::OutputFolder: return "output-folder";
    case RunStop::ReadError: return "read-error";
    }
    return "";
}

wxString RunEndElement(const RunEnd& end, const wxString& endTime)
{
    wxString text = wxString::Format("<salvora:run_end status=\"%s\"", RunStatusName(end.status));
    // Only a stopped run has a reason, so the other two statuses get no stop attribute at all.
    if (end.status == RunEnd::Status::Stopped)
        text += wxString::Format(" stop=\"%s\"", RunStopName(end.stop));
    text += wxString::Format(
        " position=\"%lld\" end_time=\"%s\" headers=\"%d\" files=\"%d\" complete=\"%d\" filtered=\"%d\"/>",
        static_cast<long long>(end.position), endTime, end.tally.headersFound, end.tally.filesExtracted,
        end.tally.completeFiles, end.tally.filtered);
    return text;
}

}  // namespace salvora
