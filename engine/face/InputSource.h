#pragma once
// The engine's view of its input: positioned reads that never move a shared
// file pointer. The run reads through this interface only, so tests can put a
// failing or shrinking source in place of a real file.

#include <cstddef>
#include <cstdint>
#include <vector>
#include <wx/string.h>

namespace salvora {

/// A stretch of the input, in input (media) offsets, that could not be read.
struct MediaRange {
    int64_t offset = 0;
    int64_t length = 0;
    bool operator==(const MediaRange& other) const { return offset == other.offset && length == other.length; }
};

class InputSource {
public:
    virtual ~InputSource() = default;

    /// Reads up to n bytes starting at offset. Returns the number of bytes
    /// read, fewer than n at the end of the input or where the next byte
    /// cannot be read, or -1 when the first byte cannot be read (a negative
    /// offset, a damaged medium). Failures are not logged here: the run says
    /// once where each unreadable stretch lies (SkippingInput).
    virtual int64_t ReadAt(int64_t offset, void* buffer, size_t n) = 0;

    /// Why the last read failed, as the system says it; empty when unknown.
    virtual wxString ReadErrorText() const { return wxString(); }

    /// Stretches the source could not read and handed out as zeros instead
    /// (evidence containers with damaged or missing parts), in offset order.
    /// A plain file has none: its reads stop short at a failure instead.
    virtual std::vector<MediaRange> UnreadableRanges() const { return {}; }

    /// True when several threads may read at once: each read stands alone
    /// (a plain file, a split image), or each thread reads through a handle
    /// of its own (an evidence set).
    virtual bool ReadsFromThreads() const { return false; }

    /// Told before threads (more than one) start reading at once: a source
    /// that keeps something in media order across its reads (an evidence
    /// set's MD5) readies itself for reads in any order.
    virtual void PrepareForThreads(int threads) { (void)threads; }
};

/// Identity of a file on its file system, used to make sure the run never
/// writes over the file it is reading.
struct FileIdentity {
    bool known = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    bool isBlockDevice = false;
    uint64_t blockDeviceId = 0;  ///< the device a block-device input stands for

    bool SameFileAs(const FileIdentity& other) const {
        return known && other.known && device == other.device && inode == other.inode;
    }
};

/// Identity of whatever is at path now (known = false when nothing is there).
FileIdentity IdentityOfPath(const wxString& path);

/// What lies at a path, links followed.
enum class PathKind { Missing, RegularFile, BlockDevice, Folder, Other };
PathKind KindOfPath(const wxString& path);

}  // namespace salvora
