#pragma once
// What the fuzz targets over whole runs share: a folder of their own on a
// tmpfs, files written and read back, a log that keeps the run's messages
// out of libFuzzer's output, and how a broken invariant is told.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <wx/log.h>

namespace salvora::fuzz {

/// Tells which invariant broke and aborts, so libFuzzer keeps the input.
[[noreturn]] void Broken(const char* what, const std::string& detail = std::string());

/// The whole file at path; a missing file is a broken invariant.
std::vector<uint8_t> ReadAll(const std::string& path);

/// Writes the file at path afresh; failing to is a broken invariant.
void WriteAll(const std::string& path, const uint8_t* data, size_t size);

/// Swallows the run's messages but keeps the last one, for a failing
/// invariant's report.
class QuietLog : public wxLog {
public:
    std::string last;

protected:
    void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override { last = msg.ToStdString(); }
};

/// Starts the library with a QuietLog and makes this process's folder,
/// <SALVORA_FUZZ_DIR or /dev/shm>/<name>-<pid>, removed with its files at
/// exit. Returns the log.
QuietLog& StartFuzzing(int* argc, char*** argv, const std::string& name);

/// The folder StartFuzzing made.
const std::string& Folder();

/// Removes the files of the folder whose names start with prefix (every
/// file for an empty prefix).
void ClearFolder(const std::string& prefix = std::string());

}  // namespace salvora::fuzz
