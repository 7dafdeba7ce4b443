/*
 * Takes over as the active wxWidgets log target from construction to destruction and stores
 * records, which the queries then split by level.
 */
#include "LogCapture.h"

namespace salvora {

LogCapture::LogCapture() : previous(wxLog::SetActiveTarget(this)) {}

LogCapture::~LogCapture()
{
    // Nested captures have to end in reverse order, or a target already gone becomes active again.
    wxLog::SetActiveTarget(previous);
}

void LogCapture::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&)
{
    // A lower level number is more severe, so debug and trace records are dropped here.
    if (level <= wxLOG_Info)
        records.push_back({level, msg});
}

std::vector<wxString> LogCapture::Errors() const
{
    std::vector<wxString> out;
    for (const Record& r : records)
        if (r.level <= wxLOG_Error)
            out.push_back(r.text);
    return out;
}

std::vector<wxString> LogCapture::Messages() const
{
    std::vector<wxString> out;
    for (const Record& r : records)
        if (r.level > wxLOG_Error)
            out.push_back(r.text);
    return out;
}

wxString LogCapture::AllErrors() const
{
    wxString all;
    for (const wxString& e : Errors())
        all += e + "\n";
    return all;
}

}  // namespace salvora
