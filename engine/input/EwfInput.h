#pragma once
// An Expert Witness evidence set (.E01, .E02, ...) read as the media it
// holds, through libewf. Offsets are media offsets.
//
// Damage never ends the reading: a chunk whose checksum fails, and the media
// held by a missing, cut-short or foreign segment (with every segment after
// it, which the library cannot place), are handed out as zeros, logged once
// with their media offset and length, and listed by UnreadableRanges(). The
// engine's readers take a failed read for the end of the input, so zeros
// keep the rest of the media within reach. A stretch is said with its whole
// length, followed past the media decoded where it runs on.
//
// A segment of another acquisition is refused where its segment says other
// media values than the first (size, chunk count, set identifier). Segments
// of same-sized acquisitions written without a set identifier say the same:
// for them the media's MD5, taken as the reading goes, is checked against
// the one the set stores once the whole media has been read.
//
// Several threads may read at once. The library does not share one handle
// between threads: each thread that reads gets a handle of its own on the
// segments the first open accepted, with its own blocks of decoded media.
// The list of damaged stretches and the media's MD5 are shared: a stretch is
// still said once, and the hash still takes the blocks in media order (blocks
// read ahead of the one it waits for are held, a bounded amount per thread;
// beyond that a thread decodes the blocks it waits for itself).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>
#include <wx/string.h>

#include "InputSource.h"

namespace salvora {

class EwfInput : public InputSource {
public:
    /// heldAheadPerThread: how much media read ahead of the hash's place is
    /// held for it, per thread reading.
    explicit EwfInput(int64_t heldAheadPerThread = kHeldAheadPerThread);
    ~EwfInput() override;
    EwfInput(const EwfInput&) = delete;
    EwfInput& operator=(const EwfInput&) = delete;

    /// Opens the set whose first segment is path, read-only. Logs every
    /// problem; false when nothing of the media can be read. version2: the
    /// file starts with the signature of version 2 (.Ex01), which is read
    /// only where the installed library knows it.
    bool Open(const wxString& path, bool version2 = false);

    int64_t MediaSize() const { return mediaSize; }
    /// Every segment file present up to the highest one named like the set.
    const std::vector<wxString>& SegmentFiles() const { return segmentFiles; }

    int64_t ReadAt(int64_t offset, void* buffer, size_t n) override;
    std::vector<MediaRange> UnreadableRanges() const override;
    bool ReadsFromThreads() const override { return true; }
    void PrepareForThreads(int threads) override;

    static constexpr int64_t kHeldAheadPerThread = 16 << 20;

private:
    // The media decoded last, in blocks of whole chunks (8 MiB in all).
    static constexpr int64_t kBlockBytes = 1 << 20;
    static constexpr int64_t kDecodedBytes = 8 << 20;
    // Blocks when threads read: a thread's chunk of the input ends inside a
    // block it decodes whole, which the next chunk's thread decodes as well.
    static constexpr int64_t kThreadBlockBytes = 128 << 10;
    struct Block {
        int64_t index = -1;
        uint64_t used = 0;
        std::vector<uint8_t> bytes;
    };
    // One library handle and the blocks it decoded last.
    struct Reader;

    bool OpenWithLibrary(const std::vector<wxString>& files, wxString& problem);
    size_t OpenLongestPrefix(const std::vector<wxString>& files, bool version2);
    Reader& ReaderOfThisThread();
    std::vector<MediaRange> ChecksumErrorsIn(Reader& reader, int64_t offset, int64_t length) const;
    bool Inflate(Reader& reader, int64_t at, uint8_t* out, int64_t length);
    void Decode(Reader& reader, int64_t offset, uint8_t* out, int64_t want);
    const Block& BlockAt(Reader& reader, int64_t index);
    void Hash(Reader& reader, const Block& block);
    void HashNext(const uint8_t* data);
    bool HashHeld();
    void Record(int64_t offset, int64_t length, bool log);
    MediaRange StretchHolding(int64_t offset) const;
    bool PieceDamaged(Reader& reader, int64_t offset, int64_t length);
    void SayNewStretches(Reader& reader, int64_t decodedStart, int64_t decodedEnd);
    wxString SegmentHolding(int64_t offset) const;
    void Close();

    struct Handle;
    Handle* handle = nullptr;
    int64_t mediaSize = 0;
    int64_t chunkSize = 0;
    std::vector<wxString> segmentFiles;
    // Chunk counts of the segments the library reads, to name the file
    // holding a damaged chunk.
    std::vector<wxString> openedFiles;
    std::vector<int64_t> openedChunks;
    int64_t blockSize = kBlockBytes;

    // The readers, the first on the handle Open made (taken by the first
    // thread that reads), and which thread reads through which.
    std::mutex readersMutex;
    std::vector<std::unique_ptr<Reader>> readers;
    std::unordered_map<std::thread::id, Reader*> readerOf;

    // Shared by the readers, under damageMutex.
    mutable std::mutex damageMutex;
    std::vector<MediaRange> unreadable;
    std::vector<int64_t> unsaid;  // where stretches start that are listed but not yet said

    // The media's MD5, under hashMutex: where it has reached (also readable
    // without the lock, to pass over blocks already taken) and the blocks
    // read ahead of that place, held until it gets there.
    std::mutex hashMutex;
    std::atomic<int64_t> hashedTo{0};
    std::atomic<bool> hashing{false};
    std::map<int64_t, std::vector<uint8_t>> heldAhead;
    int64_t heldBytes = 0;
    int64_t heldAheadPerThread;
    std::atomic<int> readingThreads{1};  // as PrepareForThreads was told
};

}  // namespace salvora
