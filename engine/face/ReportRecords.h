#pragma once
// Reading the records of a report this program wrote (the console's or the
// desktop's), to look at an earlier run's results: each record is handed on
// as the run recorded it. Implemented in the report room.

#include <cstdint>
#include <functional>
#include <wx/string.h>

#include "ImageRecord.h"

namespace salvora {

/// What a report says of its run as a whole.
struct ReportSummary {
    wxString version;    ///< of the program that wrote it
    wxString status;     ///< how the run ended: "ended", "interrupted" or "stopped"
    int64_t records = 0;  ///< records read
};

/// Reads the report at path and hands each record to each, in the report's
/// order. False, with the reason in why ("it is not a report of this
/// program", "it is damaged (line 3: ...)", ...), for a file that is not a
/// closed, well-formed report of this program; records handed on before the
/// reason was found are then to be dropped.
bool ReadReportRecords(const wxString& path, const std::function<void(const ImageRecord&)>& each,
                       ReportSummary& summary, wxString& why);

}  // namespace salvora
