/*
 * Builds inputs for extraction tests, runs the extraction on them and collects what it did. Byte
 * helpers load, join or generate data, which a test can write into a ScratchFolder or serve from a
 * MemorySource with a simulated read failure. RunOnFile then gathers summary, counters and
 * reported positions in one result, while LogCapture keeps logged errors for as long as it lives.
 */
#include "EngineTestSupport.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

Bytes ReadFileBytes(const wxString& path)
{
    std::ifstream in(path.fn_str(), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.ToStdString());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes ReadFixture(const std::string& name)
{
    return ReadFileBytes(wxString(SALVORA_TEST_DATA) + "/" + name);
}

void WriteFileBytes(const wxString& path, const Bytes& bytes)
{
    std::ofstream out(path.fn_str(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.ToStdString());
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The same seed gives the same bytes on every run, as the standard fixes the output of mt19937.
Bytes Filler(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes(n);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    // Breaks up each FF D8 pair, the JPEG start marker, so that filler holds no picture start of
    // its own. Writing i + 1 < n keeps the loop from underflowing when n is 0.
    for (size_t i = 0; i + 1 < n; ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xD8)
            bytes[i + 1] = 0x00;
    return bytes;
}

// Skips everything but hex digits, so "FF D8" and "FFD8" give the same two bytes; an odd digit at
// the end is dropped.
Bytes FromHex(const std::string& hex)
{
    Bytes bytes;
    std::string digits;
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string Sizes(const std::vector<Bytes>& files)
{
    std::string text;
    for (const Bytes& f : files)
        text += (text.empty() ? "" : " ") + std::to_string(f.size());
    return text;
}

ScratchFolder::ScratchFolder()
{
    char pattern[] = "/tmp/salvora-test-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    root = pattern;
}

ScratchFolder::~ScratchFolder()
{
    wxFileName::Rmdir(root, wxPATH_RMDIR_RECURSIVE);
}

wxString ScratchFolder::Path(const wxString& name) const
{
    return name.empty() ? root : root + "/" + name;
}

// Lists only files directly in the folder, hidden ones included, and sorts them because directory
// order is not fixed.
std::vector<wxString> ScratchFolder::Files() const
{
    std::vector<wxString> names;
    wxDir dir(root);
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more; more = dir.GetNext(&name))
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

// With 100 bytes and failAt 60, reading 20 at offset 50 returns 10, and the next read at 60
// returns -1. A negative failAt turns failures off, and reading at the end returns 0. Failed calls
// count in reads too.
int64_t MemorySource::ReadAt(int64_t offset, void* buffer, size_t n)
{
    ++reads;
    if (offset < 0 || (failAt >= 0 && offset >= failAt))
        return -1;
    int64_t end = std::min<int64_t>(static_cast<int64_t>(data.size()), offset + static_cast<int64_t>(n));
    if (failAt >= 0)
        end = std::min(end, failAt);  // bytes before the damage are still read
    if (offset >= end)
        return 0;
    std::memcpy(buffer, data.data() + offset, static_cast<size_t>(end - offset));
    return end - offset;
}

// The earlier log target is kept and put back by the destructor, so nested captures must end in
// reverse order.
LogCapture::LogCapture() : previous(wxLog::SetActiveTarget(this)) {}

LogCapture::~LogCapture()
{
    wxLog::SetActiveTarget(previous);
}

void LogCapture::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&)
{
    // Lower wxLog levels are more severe, so this keeps errors and fatal errors and drops warnings
    // and messages.
    if (level <= wxLOG_Error)
        errors.push_back(msg);
}

wxString LogCapture::AllErrors() const
{
    wxString all;
    for (const wxString& e : errors)
        all += e + "\n";
    return all;
}

RunResult RunOnFile(const wxString& input, const wxString& outputBase, ExtractionSettings settings)
{
    settings.inputPath = input;
    settings.outputPath = outputBase + ".jpg";
    RecordingHooks hooks;
    RunResult result;
    result.summary = RunExtraction(settings, result.counters, outputBase, hooks);
    result.progress = hooks.positions;
    return result;
}
