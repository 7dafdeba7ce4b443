#pragma once
// Helpers for the fault tests: runs in a forked child (for faults that need a
// mount namespace, another user, a resource limit, or a measure of peak
// memory), the state of an input file, and containers of real JPEGs.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <wx/string.h>

#include "EngineRun.h"
#include "LogCapture.h"
#include "TempFolder.h"

namespace salvora {

/// Key/value lines a child sends back to the test (values may hold line breaks).
class Report {
public:
    void Set(const std::string& key, const std::string& value) { values[key] = value; }
    void Set(const std::string& key, const wxString& value) { values[key] = value.ToStdString(); }
    void Set(const std::string& key, long long value) { values[key] = std::to_string(value); }
    bool Has(const std::string& key) const { return values.count(key) != 0; }
    /// The value, or "<missing key>": check Has first where an empty or a
    /// "not equal" expectation would pass on a key the child never sent.
    std::string Get(const std::string& key) const;
    long long Number(const std::string& key) const;
    std::string Encode() const;
    static Report Decode(const std::string& text);

private:
    std::map<std::string, std::string> values;
};

struct ChildOutcome {
    int exitCode = -1;   ///< -1 when a signal ended it
    int signal = 0;
    long peakRssMiB = 0; ///< the child's own peak resident memory
    Report report;
};

/// Runs body in a forked child and waits for it. A child that hangs is
/// ended by an alarm after limitSeconds (a hang guard, not a timing test).
ChildOutcome InChild(const std::function<void(Report&)>& body, unsigned limitSeconds = 600);

/// The run's results as a report: summary, counters, logged errors, and the
/// output files of the folder (names and sizes).
void ReportRun(Report& report, const wxString& summary, const ExtractionCounters& counters,
               const LogCapture& log, const wxString& outputFolder);

/// What must not change about an input: content, size, times, inode.
struct FileState {
    uint64_t hash = 0;
    int64_t size = -1;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    uint64_t inode = 0;
    bool operator==(const FileState& o) const
    {
        return hash == o.hash && size == o.size && mtimeNs == o.mtimeNs && ctimeNs == o.ctimeNs && inode == o.inode;
    }
};
FileState StateOf(const wxString& path);
std::ostream& operator<<(std::ostream& os, const FileState& s);

/// A JPEG made here, larger than the fixtures (about 60 KB for 300x240).
Bytes NoisyJpeg(int width, int height, int quality = 95);

/// The output file names of a folder that start with prefix, sorted.
std::vector<wxString> OutputNames(const TempFolder& folder, const wxString& prefix = "out");

/// Runs a shell command; true when it exits 0.
bool Shell(const std::string& command);

}  // namespace salvora
