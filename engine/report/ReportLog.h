#pragma once
// While it lives, the messages of the run (errors and warnings) also go into
// the run's report, in the order they come; they still reach wherever they
// went before (the console, the desktop's result text), formatted as before.

#include <wx/log.h>
#include <wx/thread.h>

#include "RunReport.h"

namespace salvora {

class ReportLog : public wxLog {
public:
    explicit ReportLog(RunReport& report_) : report(report_)
    {
        // The desktop runs on a worker thread whose messages go to a target
        // of its own; the console runs on the main thread.
        onMain = wxThread::IsMain();
        if (onMain) {
            wxLog::GetActiveTarget();  // make sure the default target exists
            previous = wxLog::SetActiveTarget(this);
        } else {
            previous = wxLog::SetThreadActiveTarget(this);
        }
    }
    ~ReportLog() override
    {
        if (onMain)
            wxLog::SetActiveTarget(previous);
        else
            wxLog::SetThreadActiveTarget(previous);
    }
    ReportLog(const ReportLog&) = delete;
    ReportLog& operator=(const ReportLog&) = delete;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info) override
    {
        if (level <= wxLOG_Warning)
            report.Message(level == wxLOG_Warning ? "warning" : "error", message);
        if (previous)
            previous->LogRecord(level, message, info);
    }
    void Flush() override
    {
        if (previous)
            previous->Flush();
    }

private:
    RunReport& report;
    wxLog* previous = nullptr;
    bool onMain = true;
};

}  // namespace salvora
