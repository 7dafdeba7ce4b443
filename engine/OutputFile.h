#pragma once
// One numbered output file, written through a buffer that the run lends to
// every image (so its pages are reused) and bypassed by large pieces. Under
// complete-only an image can be held in memory up to a bound, so that an
// image that is then rejected never reaches the disk; a larger one spills to
// its file.

#include <cstddef>
#include <cstdint>
#include <vector>
#include <wx/string.h>

namespace salvora {

class OutputFile {
public:
    /// Uses its own buffer.
    OutputFile() : buffer(ownBuffer) {}
    /// Uses a buffer that outlives the file, emptied on Create.
    explicit OutputFile(std::vector<uint8_t>& shared) : buffer(shared) {}
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Creates the file, or truncates an existing one. Logs nothing.
    bool Create(const wxString& path);
    /// No file: bytes are counted, held in memory up to the hold limit, and
    /// the rest dropped (a run that writes no images).
    void CreateNull();
    /// The file is made only when bytes must leave memory (a run that writes
    /// no images but must judge one too large to hold). Logs nothing.
    void CreateLazy(const wxString& path);

    /// Keep up to limit bytes in memory before anything is written. The
    /// room is reserved at once, so a growing image is never copied to a
    /// larger buffer (a shared buffer keeps it for the next image).
    void HoldInMemory(size_t limit)
    {
        holdLimit = limit;
        buffer.reserve(limit);
    }

    void Write(const uint8_t* data, size_t n);

    /// True once any write failed (the rest is then dropped).
    bool Failed() const { return failed; }

    /// Writes what is still buffered and closes. False on any write error;
    /// the file then stays on disk with what reached it.
    bool Finish();

    /// Closes and deletes the file; held bytes are never written.
    void Discard();

    /// Everything written so far is still in memory (nothing reached the disk).
    bool AllInMemory() const { return !spilled; }
    const uint8_t* Data() const { return buffer.data(); }
    /// Bytes handed to Write since Create (failed or not).
    uint64_t BytesWritten() const { return total; }
    size_t Size() const { return buffer.size(); }

private:
    bool WriteOut(const uint8_t* data, size_t n);
    bool FlushBuffer();

    std::vector<uint8_t> ownBuffer;
    std::vector<uint8_t>& buffer;
    int fd = -1;
    wxString path;
    size_t holdLimit = 0;
    bool spilled = false;
    bool failed = false;
    uint64_t total = 0;
    bool nullSink = false;
    bool lazy = false;
    bool made = false;
};

}  // namespace salvora
