#pragma once
// The run's report: a DFXML file that says where every image came from, what
// it is and its hashes. It is written as the run goes, one record at a time
// and flushed after each, so a reader can follow it and a crash or a kill
// leaves every record so far on disk; Close ends it properly.
//
// The elements of the DFXML schema come first in each part, in the schema's
// order; what the schema has no element for (the header offset, the verdict,
// the fate of an image, the summary, the run's messages) is written in this
// project's own namespace, which DFXML readers pass over.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>
#include <vector>
#include <wx/string.h>

#include "ExtractionSettings.h"
#include "ImageRecord.h"
#include "InputSource.h"

namespace salvora {

/// The namespace of this project's own report elements.
inline constexpr char kReportNamespace[] = "urn:salvora:report:1";

/// What the report's head says about the input.
struct ReportSource {
    wxString path;
    std::vector<wxString> files;  ///< every file the input was read from (segments of an evidence set)
    int64_t length = 0;
    bool isDevice = false;
    wxString fingerprint;  ///< InputFingerprint.h
};

class RunReport {
public:
    RunReport() = default;
    ~RunReport();
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;

    /// Creates the report and writes its head. Logs and returns false when
    /// it cannot be created.
    bool Open(const wxString& path, const ExtractionSettings& settings, const ReportSource& source);
    /// Reopens the report of an interrupted run (settings.resume, read by
    /// ReadResumePoint) to go on with it: what followed its last record (the
    /// closing lines) is cut off, once the file is seen to be still the one
    /// that was read.
    bool Reopen(const wxString& path, const ExtractionSettings& settings);
    bool IsOpen() const { return file != nullptr; }

    void Add(const ImageRecord& record);
    /// The stretches of the input that could not be read (listed at the end).
    void Unreadable(const std::vector<MediaRange>& ranges);
    /// A message of the run (an error or a warning), in the order it came.
    void Message(const wxString& level, const wxString& text);
    /// Called before a message of the run's own thread is written, so the
    /// records of images finished earlier come first.
    void BeforeMessages(std::function<void()> call);

    /// Writes the run's end (the position reached, whether the run ended,
    /// was interrupted or failed, the summary counts) and closes the file.
    /// False when the report could not be written completely.
    bool Close(const ExtractionCounters& counters, const wxString& status, int64_t position);

private:
    void Write(const wxString& text);

    FILE* file = nullptr;
    wxString path;
    bool failed = false;
    bool parentsRemembered = false;  ///< kept images' records say where their segments end
    std::function<void()> beforeMessage;
    std::thread::id runThread;
};

/// The settings that decide a run's outcome, as the report's settings
/// element holds them (name, value), in order; the filters only when on.
std::vector<std::pair<wxString, wxString>> OutcomeSettings(const ExtractionSettings& settings);

/// The report's name made from an output name: "pictures.jpg" gives
/// "pictures-report.xml" in the same folder.
wxString ReportNameFor(const wxString& outputPath);

/// True when the report can be written at path: its folder exists and is
/// writable, and it is neither the input nor one of the run's output names.
/// Otherwise logs why.
bool CheckReportPath(const wxString& path, const wxString& inputPath, const wxString& outputBase);

/// Text with the five XML special characters escaped and characters XML 1.0
/// cannot hold (control characters other than tab and line feed) dropped.
wxString XmlEscaped(const wxString& text);

/// The current time as an xs:dateTime in UTC ("2026-12-17T05:20:36Z").
wxString UtcTimestamp();

}  // namespace salvora
