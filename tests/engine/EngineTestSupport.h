#pragma once
// Helpers for the engine tests: fixtures, byte containers, a scratch folder,
// an in-memory input that can fail, hooks that record what the run reports,
// and a log target that keeps what was logged.

#include <cstdint>
#include <string>
#include <vector>
#include <wx/log.h>
#include <wx/string.h>

#include "ExtractionRun.h"
#include "InputSource.h"
#include "RunHooks.h"

using Bytes = std::vector<uint8_t>;

Bytes ReadFixture(const std::string& name);  // a file of tests/data
Bytes ReadFileBytes(const wxString& path);
void WriteFileBytes(const wxString& path, const Bytes& bytes);
Bytes Concat(std::initializer_list<Bytes> parts);
Bytes Filler(size_t n, uint32_t seed);  // random bytes with no FF D8 FF in them
Bytes FromHex(const std::string& hex);  // "FF D8 FF E0 ..."
/// "1462 1137 ...": the sizes of a list of files, for readable failures.
std::string Sizes(const std::vector<Bytes>& files);

/// A fresh folder, removed with everything in it at the end of the test.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    wxString Path(const wxString& name = wxString()) const;
    std::vector<wxString> Files() const;  // names, sorted

private:
    wxString root;
};

/// Input held in memory; reads at or beyond failAt fail like a damaged medium.
class MemorySource : public InputSource {
public:
    explicit MemorySource(Bytes data, int64_t failAt = -1) : data(std::move(data)), failAt(failAt) {}
    int64_t ReadAt(int64_t offset, void* buffer, size_t n) override;
    Bytes data;
    int64_t failAt;
    int reads = 0;
};

/// Records every progress position; cancels after a number of questions.
class RecordingHooks : public RunHooks {
public:
    void ReportProgress(int64_t position) override { positions.push_back(position); }
    bool IsCancelled() override { return ++asked > cancelAfter && cancelAfter >= 0; }
    std::vector<int64_t> positions;
    int cancelAfter = -1;
    int asked = 0;
};

/// Keeps the messages logged while it lives.
class LogCapture : public wxLog {
public:
    LogCapture();
    ~LogCapture() override;
    std::vector<wxString> errors;
    wxString AllErrors() const;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    wxLog* previous;
};

/// One run over a file on disk, with output base folder/"out".
struct RunResult {
    wxString summary;
    ExtractionCounters counters;
    std::vector<int64_t> progress;
};
RunResult RunOnFile(const wxString& input, const wxString& outputBase, ExtractionSettings settings);

// Readable failures for texts.
inline void PrintTo(const wxString& text, std::ostream* os)
{
    *os << '"' << text.ToStdString() << '"';
}
