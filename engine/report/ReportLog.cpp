#include "ReportLog.h"

#include <wx/thread.h>

namespace salvora {

ReportLog::ReportLog(ReportWriter& report_) : report(report_)
{
    // The desktop runs on a worker thread whose messages go to a target of
    // its own; the console runs on the main thread.
    onMain = wxThread::IsMain();
    if (onMain) {
        wxLog::GetActiveTarget();  // make sure the default target exists
        previous = wxLog::SetActiveTarget(this);
    } else {
        previous = wxLog::SetThreadActiveTarget(this);
    }
}

ReportLog::~ReportLog()
{
    if (onMain)
        wxLog::SetActiveTarget(previous);
    else
        wxLog::SetThreadActiveTarget(previous);
}

void ReportLog::DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info)
{
    if (level <= wxLOG_Warning)
        report.Message(level == wxLOG_Warning ? "warning" : "error", message);
    if (previous)
        previous->LogRecord(level, message, info);
}

void ReportLog::Flush()
{
    if (previous)
        previous->Flush();
}

}  // namespace salvora
