#pragma once
// Reading a report back to resume its run, and where a report may be written.
// The report itself is written by ReportWriter.

#include <cstdint>
#include <wx/string.h>

#include "ExtractionSettings.h"

namespace salvora {

/// Reads where the run of a report stopped (interrupted, or stopped before
/// the end of its input), after checking that the report was written by this
/// version for the same input size and the same settings. Logs why it refuses.
bool ReadResumePoint(const wxString& reportPath, const ExtractionSettings& settings, int64_t inputLength,
                     ResumePoint& point);

/// The report's name made from an output name: "pictures.jpg" gives
/// "pictures-report.xml" in the same folder.
wxString ReportNameFor(const wxString& outputPath);

/// True when the report can be written at path: its folder exists and is
/// writable, and it is neither the input nor one of the run's output names.
/// Otherwise logs why.
bool CheckReportPath(const wxString& path, const wxString& inputPath, const wxString& outputBase);

}  // namespace salvora
