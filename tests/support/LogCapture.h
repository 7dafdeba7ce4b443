#pragma once
// Keeps what is logged on this thread while it lives (it is the active log
// target until it goes, then the previous target is back).

#include <vector>

#include <wx/log.h>
#include <wx/string.h>

#include "WxPrint.h"

namespace salvora {

class LogCapture : public wxLog {
public:
    struct Record {
        wxLogLevel level;
        wxString text;
    };

    LogCapture();
    ~LogCapture() override;
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Records at error level or worse, in order.
    std::vector<wxString> Errors() const;
    /// The other records down to info level (warnings, messages, status), in order.
    std::vector<wxString> Messages() const;
    /// The errors, each followed by a line break.
    wxString AllErrors() const;
    void Clear() { records.clear(); }

    std::vector<Record> records;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    wxLog* previous;
};

}  // namespace salvora
