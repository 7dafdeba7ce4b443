#pragma once
// The run's report: a DFXML file that says where every image came from, what
// it is and its hashes. It is written as the run goes, one record at a time
// and flushed after each, so a reader can follow it and a crash or a kill
// leaves every record so far on disk; Close ends it properly.
//
// The report is valid DFXML: what the schema has no element for is written
// in this project's own namespace, in the three places the schema leaves for
// another namespace's elements:
//   - before <metadata>: the input's size and kind, the run's settings, its
//     partition table and file systems where any are known;
//   - at the end of each <fileobject>, after its hash digests: the header
//     offset, verdict and fate of the image (salvora:image), its database
//     place and picture facts, its partition and file system and the
//     allocation of its blocks, then the run's events (messages, a resume
//     marker, carried-over events of an earlier part) heard since the
//     previous record, in the order they came;
//   - at the end of <dfxml>, after the last fileobject: the events heard
//     after the last record, the unreadable stretches of the input, and the
//     run's end (salvora:run_end), last.
// Events wait in memory for the next record or the end: a crash loses those
// heard since the last record (they were shown on the console as well).

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include <wx/string.h>

#include "ExtractionSettings.h"
#include "ImageRecord.h"
#include "InputSource.h"
#include "RunEnd.h"
#include "VolumeMap.h"

namespace salvora {

/// What the report's head says about the input.
struct ReportSource {
    wxString path;
    std::vector<wxString> files;  ///< every file the input was read from (segments of an evidence set)
    int64_t length = 0;
    bool isDevice = false;
    wxString fingerprint;  ///< InputFingerprint.h
    const VolumeLayout* volumes = nullptr;  ///< the partitions and file systems, when any are known
};

class ReportWriter {
public:
    ReportWriter() = default;
    ~ReportWriter();
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    /// Creates the report and writes its head. Logs and returns false when
    /// it cannot be created.
    bool Open(const wxString& path, const ExtractionSettings& settings, const ReportSource& source);
    /// Reopens the report of a run that did not reach its end to go on with
    /// it (settings.resume, read by ReadResumePoint), once the file is seen to
    /// be still the one that was read: the report is cut back after its last
    /// record; the events written after that record come again with the next
    /// one (or at the end), followed by the resume marker.
    bool Reopen(const wxString& path, const ExtractionSettings& settings);
    bool IsOpen() const { return file != nullptr; }

    void Add(const ImageRecord& record);
    /// The stretches of the input that could not be read (listed at the end).
    void Unreadable(const std::vector<MediaRange>& ranges);
    /// A message of the run (an error or a warning), in the order it came.
    /// Safe from any thread: only the run's thread writes the file.
    void Message(const wxString& level, const wxString& text);
    /// Called on the run's thread before one of its messages is taken, so the
    /// records of images finished earlier come first. nullptr ends it.
    void BeforeMessages(std::function<void()> call);

    /// Writes the run's end and closes the file. False when the report could
    /// not be written completely.
    bool Close(const RunEnd& end);

private:
    void Hold(wxString element);
    /// The events held so far, each on a line of its own with this indentation.
    wxString TakeHeld(const wxString& indent);
    void Write(const wxString& text);

    FILE* file = nullptr;
    wxString path;
    bool failed = false;
    bool parentsRemembered = false;  ///< kept images' records say where their segments end
    std::function<void()> beforeMessage;  ///< used on the run's thread only
    std::atomic<std::thread::id> runThread{};
    std::mutex heldLock;
    std::vector<wxString> held;  ///< events since the last record, in order (under heldLock)
};

}  // namespace salvora
