#pragma once
// What a program asks of the engine before it starts a run: the names the
// run will write, whether its report can be written and where a resumed run
// goes on, and whether the input is a database.

#include <cstdint>
#include <functional>
#include <wx/string.h>

#include "ExtractionSettings.h"
#include "InputSource.h"

namespace salvora {

/// The name of output file number n: "%s%05i.jpg" on the output base.
wxString OutputName(const wxString& outputBase, int number);

/// The report's name made from an output name: "pictures.jpg" gives
/// "pictures-report.xml" in the same folder.
wxString ReportNameFor(const wxString& outputPath);

/// True when the run's report can be written at settings.reportPath: its
/// folder exists and is writable, it is none of the files the run reads (the
/// input is opened quietly, as the run opens it, so every segment and part of
/// an evidence set counts) nor the backing file of a loop device it reads, it
/// is no link, device, FIFO or socket, no file with more than one name, and
/// no name the run writes an image to. Otherwise logs why, naming the report.
bool ReportPathUsable(const ExtractionSettings& settings);

/// Reads where the run of a report stopped (interrupted, or stopped before
/// the end of its input), after checking that the report was written by this
/// version, for the same input (its size and fingerprint, read from input)
/// and with the same settings, and that its records agree with its end; the
/// point then also holds what the first part remembered of the images it
/// kept. Logs why it refuses. cancelled is asked while a long report is
/// read; when it says yes the resume is refused.
bool ReadResumePoint(const wxString& reportPath, const ExtractionSettings& settings, InputSource& input,
                     int64_t inputLength, ResumePoint& point, const std::function<bool()>& cancelled = {});

/// True when the regular file at path starts with the SQLite database
/// header (false for anything else and when it cannot be read).
bool FileStartsWithSqliteHeader(const wxString& path);

}  // namespace salvora
