#pragma once
// What a program asks of the engine before it starts a run: the names the
// run will write, whether its report can be written and where a resumed run
// goes on, and whether the input is a database.

#include <cstdint>
#include <wx/string.h>

#include "ExtractionSettings.h"

namespace salvora {

/// The name of output file number n: "%s%05i.jpg" on the output base.
wxString OutputName(const wxString& outputBase, int number);

/// The report's name made from an output name: "pictures.jpg" gives
/// "pictures-report.xml" in the same folder.
wxString ReportNameFor(const wxString& outputPath);

/// True when the report can be written at path: its folder exists and is
/// writable, and it is neither the input nor one of the run's output names.
/// Otherwise logs why.
bool CheckReportPath(const wxString& path, const wxString& inputPath, const wxString& outputBase);

/// Reads where the run of a report stopped (interrupted, or stopped before
/// the end of its input), after checking that the report was written by this
/// version for the same input size and the same settings. Logs why it refuses.
bool ReadResumePoint(const wxString& reportPath, const ExtractionSettings& settings, int64_t inputLength,
                     ResumePoint& point);

/// True when the regular file at path starts with the SQLite database
/// header (false for anything else and when it cannot be read).
bool FileStartsWithSqliteHeader(const wxString& path);

}  // namespace salvora
