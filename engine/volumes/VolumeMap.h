#pragma once
// The input's partitions and file systems, read with The Sleuth Kit through
// the run's input: the table a person reads, the stretches a free-space run
// searches, and where each image lay (partition, file system, the blocks'
// allocation and owning file) for the report.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include <wx/string.h>

#include "ImageRecord.h"
#include "InputSource.h"

namespace salvora {

/// One stretch of the input as the partition table and the library see it.
struct Volume {
    enum class Kind {
        Partition,      ///< a partition of the table
        Unpartitioned,  ///< space no partition holds
        TableArea,      ///< what the table itself takes
        Whole           ///< an input without a partition table
    };
    Kind kind = Kind::Whole;
    int index = -1;     ///< the partition's index in its table
    wxString type;      ///< as the table names it
    int64_t start = 0;  ///< bytes into the input
    int64_t length = 0;
    bool fsKnown = false;
    wxString fileSystem;       ///< the library's name for it
    uint32_t blockSize = 0;    ///< the file system's block, in bytes
    uint32_t clusterSize = 0;  ///< where images start: FAT and exFAT clusters, otherwise the block
    uint64_t firstBlock = 0;
    uint64_t lastBlock = 0;
    int64_t fsStart = 0;   ///< the file system's first byte in the input
    int64_t fsLength = 0;  ///< its blocks, in bytes, up to the end of the input
    wxString note;         ///< why no file system is known, when the library said why
};

struct VolumeLayout {
    wxString table;      ///< the partition table's kind; empty: none found
    wxString tableNote;  ///< what else is to be said about the table
    std::vector<Volume> volumes;
    /// A table or a file system was found: there is something to say.
    bool AnythingKnown() const;
};

/// A stretch the header search looks in: headers at start + k * step only
/// (step 1: at every offset).
struct SearchRange {
    int64_t start = 0;
    int64_t end = 0;
    uint32_t step = 1;
};

class VolumeMap {
public:
    /// Reads the layout and each known file system's free blocks; with
    /// owners, also which file holds each allocated block. Problems are
    /// logged as warnings when logProblems is set.
    VolumeMap(InputSource& source, int64_t length, bool owners, bool logProblems);

    const VolumeLayout& Layout() const { return layout; }

    /// What a free-space run searches, in offset order without overlaps:
    /// the free blocks of every known file system (on its cluster
    /// boundaries), everything else whole.
    std::vector<SearchRange> FreeSpace() const;
    /// Bytes the free-space run searches.
    int64_t FreeBytes() const;

    /// Fills the record's volume and blocks from its header offset and runs.
    void Place(ImageRecord& record) const;

    // The bounds of the maps, so a file system of millions of files stays in
    // a known amount of memory: beyond them the rest of a file system counts
    // as free (searched, never missed), and the owners of further files are
    // not named.
    static constexpr size_t kMaxFreeRuns = 4u << 20;        ///< 16 bytes each: 64 MiB
    static constexpr size_t kMaxOwnerExtents = 4u << 20;    ///< 24 bytes each: 96 MiB
    static constexpr size_t kMaxPathBytes = 64u << 20;      ///< the owners' paths
    /// Partitions listed at most (a table of a million entries lists these).
    static constexpr size_t kMaxVolumes = 1024;

    struct OwnerExtent {
        uint64_t first;
        uint64_t count;
        uint32_t file;
    };
    struct FileSystemMap {
        size_t volume = 0;
        std::vector<std::pair<uint64_t, uint64_t>> free;  ///< (first block, count), in order
        uint64_t freeFrom = UINT64_MAX;  ///< blocks from here on count as free (the bound was reached)
        std::vector<OwnerExtent> owners;  ///< in block order
        std::vector<std::string> paths;
        std::vector<uint64_t> inodes;
        bool Allocated(uint64_t block) const;
        const OwnerExtent* Owner(uint64_t block) const;
    };

private:
    int64_t length = 0;
    VolumeLayout layout;
    std::vector<FileSystemMap> maps;
};

/// "partition", "unpartitioned", "table" or "whole".
wxString VolumeKindName(Volume::Kind kind);

/// The layout as a table a person reads, one line a volume.
wxString VolumeTableText(const VolumeLayout& layout);

}  // namespace salvora
