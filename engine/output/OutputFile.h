#pragma once
// One numbered output file, written through a buffer that the run lends to
// every image (so its pages are reused) and bypassed by large pieces. Under
// complete-only an image can be held in memory up to a bound, so that an
// image that is then rejected never reaches the disk; a larger one spills to
// its file.

#include <cstddef>
#include <cstdint>
#include <vector>
#include <sys/types.h>
#include <wx/string.h>

namespace salvora {

/// What a file of this mode is, in the words of a refusal ("a symbolic
/// link", "a FIFO", "a device", "a socket"); empty for a regular file and for
/// a folder.
wxString KindWords(mode_t mode);

/// Opens an output name for writing, never through a link and never waiting
/// (a FIFO), and only when a regular file is (or can be made) there; with
/// exclusive, only when nothing is there yet. An existing file is emptied.
/// Returns the descriptor, or -1 with errno set; notRegular then says what
/// stands at the name when that was the reason. Logs nothing.
int OpenOutputName(const wxString& name, bool exclusive, wxString& notRegular);

class OutputFile {
public:
    /// Uses its own buffer.
    OutputFile() : buffer(ownBuffer) {}
    /// Uses a buffer that outlives the file, emptied on Create.
    explicit OutputFile(std::vector<uint8_t>& shared) : buffer(shared) {}
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Creates the file, or truncates an existing regular file. A link, a
    /// FIFO, a device or a socket at the name is never opened through:
    /// Create fails and NotRegular() says what is there. Logs nothing.
    bool Create(const wxString& path);
    /// What stands at the name when Create refused it for not being a
    /// regular file ("a symbolic link", "a FIFO", ...); empty otherwise.
    const wxString& NotRegular() const { return notRegular; }
    /// No file: bytes are counted, held in memory up to the hold limit, and
    /// the rest dropped (a run that writes no images).
    void CreateNull();
    /// A scratch file, made new (never over anything, never through a link)
    /// only when bytes must leave memory: an image still to be judged, or
    /// one a run that writes no images must judge from a file. Logs nothing.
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

    /// A scratch file's image is kept: everything goes to the scratch file
    /// (made now if it was not), which is closed. False when it cannot be
    /// made (NotRegular() may say why) or written; Discard then removes it.
    bool FinishScratch();
    /// Gives the finished scratch file its final name, replacing a regular
    /// file there and nothing else. False when something other than a
    /// regular file stands there (NotRegular() says what) or the rename
    /// fails; the scratch file then stays for Discard.
    bool RenameTo(const wxString& name);

    /// Gives the finished scratch file a name where nothing stands yet: a
    /// hard link made under that name, then the scratch name removed. False
    /// (errno says why: EEXIST when the name is taken) and the scratch file
    /// stays for Discard when the link cannot be made.
    bool LinkAsNew(const wxString& name);

    /// Closes and deletes the file (a scratch file only while it still has
    /// its scratch name); held bytes are never written.
    void Discard();

    /// The file exists on disk (made, and not renamed away or discarded).
    bool Made() const { return made; }
    /// Bytes that reached the file, and why the first failed write failed.
    uint64_t BytesOnDisk() const { return onDisk; }
    int WriteError() const { return writeError; }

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
    uint64_t onDisk = 0;
    int writeError = 0;
    wxString notRegular;
    bool nullSink = false;
    bool lazy = false;
    bool made = false;
};

}  // namespace salvora
