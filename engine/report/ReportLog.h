#pragma once
// While it lives, the messages of the run (errors and warnings) also go into
// the run's report, in the order they come; they still reach wherever they
// went before (the console, the desktop's result text), formatted as before.

#include <wx/log.h>

#include "ReportWriter.h"

namespace salvora {

class ReportLog : public wxLog {
public:
    /// Made on the run's thread: on the main thread it becomes the active
    /// target, on another (the desktop's worker) that thread's target.
    explicit ReportLog(ReportWriter& report);
    ~ReportLog() override;
    ReportLog(const ReportLog&) = delete;
    ReportLog& operator=(const ReportLog&) = delete;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info) override;
    void Flush() override;

private:
    ReportWriter& report;
    wxLog* previous = nullptr;
    bool onMain = true;
};

}  // namespace salvora
