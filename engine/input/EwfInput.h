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

#include <cstdint>
#include <vector>
#include <wx/string.h>

#include "InputSource.h"

namespace salvora {

class EwfInput : public InputSource {
public:
    EwfInput() = default;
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
    std::vector<MediaRange> UnreadableRanges() const override { return unreadable; }

private:
    bool OpenWithLibrary(const std::vector<wxString>& files, wxString& problem);
    size_t OpenLongestPrefix(const std::vector<wxString>& files, bool version2);
    std::vector<MediaRange> ChecksumErrorsIn(int64_t offset, int64_t length) const;
    void TakeLibraryErrors(int64_t offset, int64_t length);
    void Decode(int64_t offset, uint8_t* out, int64_t want);
    struct Block {
        int64_t index = -1;
        uint64_t used = 0;
        std::vector<uint8_t> bytes;
    };
    const Block& BlockAt(int64_t index);
    void Hash(const Block& block);
    void Record(int64_t offset, int64_t length, bool log);
    MediaRange StretchHolding(int64_t offset) const;
    bool PieceDamaged(int64_t offset, int64_t length);
    void SayNewStretches(int64_t decodedStart, int64_t decodedEnd);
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
    std::vector<MediaRange> unreadable;
    std::vector<int64_t> unsaid;  // where stretches start that are listed but not yet said

    // The media decoded last, in blocks of whole chunks (8 MiB in all).
    static constexpr int64_t kBlockBytes = 1 << 20;
    int64_t blockSize = kBlockBytes;
    Block blocks[8];
    uint64_t clock = 0;
};

}  // namespace salvora
