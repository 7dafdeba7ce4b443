/*
 * Does all its library work in the VolumeMap constructor: it opens the image, the partition table
 * and the file systems, copies what it needs into layout and maps, and closes them again. Block
 * and file walks hand their results over through callbacks, which reach the map being filled by a
 * void pointer to FreeWalk or OwnerWalk. WalkFolders drives the owner side: it calls OwnedFile for
 * an entry, which records the path and then lets OwnedBlock record the blocks. FreeSpace and Place
 * later work from those copies alone, through binary searches that need the free runs and owner
 * extents sorted by block. Where a map is cut short, the blocks beyond it count as free, so a
 * search covers too much rather than too little.
 */
#include "VolumeMap.h"

#include <algorithm>
#include <tsk/libtsk.h>
#include <unordered_set>
#include <wx/log.h>

#include "InputOpener.h"
#include "TskImage.h"
#include "VolumeListing.h"

namespace salvora {

namespace {

// Takes the library's pending error text and clears it, so a second call in a row gives only the
// fallback wording. Callers fetch it right after the failing call, before another library call can
// replace it.
wxString LibraryError()
{
    const char* text = tsk_error_get();
    wxString message = text ? wxString::FromUTF8(text) : wxString();
    message.Trim().Trim(false);
    tsk_error_reset();
    return message.empty() ? wxString("no file system the library knows") : message;
}

// Cluster sizes the library keeps to itself: FAT's sectors a cluster and
// exFAT's shifts, from the boot sector the library accepted.
uint32_t ClusterSize(InputSource& source, const TSK_FS_INFO* fs)
{
    // 112 bytes reach just past the last field used, bytes 108 and 109. A short read skips the
    // decoding and leaves the file system's block size as the answer.
    uint8_t boot[112] = {};
    if (TSK_FS_TYPE_ISFAT(fs->ftype) && source.ReadAt(fs->offset, boot, sizeof boot) == sizeof boot) {
        if (fs->ftype == TSK_FS_TYPE_EXFAT) {
            // Both bytes are powers of two: 9 and 3 give 1 << 12, a cluster of 4096 bytes. The
            // limits keep the sum at 25 or less, so the shift stays within 32 bits and a cluster
            // within 32 MiB.
            if (boot[108] >= 9 && boot[108] <= 12 && boot[109] <= 25 - boot[108])
                return 1u << (boot[108] + boot[109]);
        } else {
            // The sector size is little-endian in bytes 11 and 12, and byte 13 counts the sectors
            // in a cluster: 512 and 8 give 4096. Values out of range fall through to the block
            // size.
            const uint32_t sector = boot[11] | (boot[12] << 8);
            if (sector >= 512 && sector <= 4096 && boot[13] != 0)
                return sector * boot[13];
        }
    }
    // Also the answer for file systems other than FAT and exFAT, whose images are looked for on
    // block boundaries.
    return fs->block_size;
}

// A table's sectors in bytes, held far below the largest offset so sums of
// two never overflow (a hostile table may name any sector).
int64_t SectorBytes(uint64_t sectors, uint64_t sectorSize, uint64_t offset)
{
    // A quarter of the largest offset, so a start plus a length, each held to it, still fits in
    // int64_t.
    constexpr uint64_t kFar = static_cast<uint64_t>(INT64_MAX) / 4;
    if (sectorSize == 0)
        return static_cast<int64_t>(std::min(offset, kFar));
    // Dividing the room left, instead of multiplying first, finds the overflow before it can
    // happen. Start sector 2048 of 512 bytes with offset 0 passes and gives 1048576.
    if (sectors > (kFar - std::min(offset, kFar)) / sectorSize)
        return static_cast<int64_t>(kFar);
    return static_cast<int64_t>(offset + sectors * sectorSize);
}

// Carries the map through the library's void pointer to FreeBlock.
struct FreeWalk {
    VolumeMap::FileSystemMap* map;
};

// Called for each unallocated block. Neighbours are joined into one run, which relies on the
// blocks arriving in rising order: 10, 11, 12, 20 become (10, 3) and (20, 1). Allocated needs the
// same order for its search.
TSK_WALK_RET_ENUM FreeBlock(const TSK_FS_BLOCK* block, void* ptr)
{
    VolumeMap::FileSystemMap& map = *static_cast<FreeWalk*>(ptr)->map;
    const uint64_t at = block->addr;
    // Tested before the bound, so the last run can still grow when the list is full.
    if (!map.free.empty() && map.free.back().first + map.free.back().second == at) {
        ++map.free.back().second;
        return TSK_WALK_CONT;
    }
    if (map.free.size() >= VolumeMap::kMaxFreeRuns) {
        // This block is not in a run, so the part that counts as free must begin exactly here.
        // Stopping is no error to the library; the constructor tells this case by freeFrom being
        // set.
        map.freeFrom = at;
        return TSK_WALK_STOP;
    }
    map.free.emplace_back(at, 1);
    return TSK_WALK_CONT;
}

// State shared by all callbacks of one file system's owner walk. The bounds hold for the file
// system as a whole, not for a single file.
struct OwnerWalk {
    VolumeMap::FileSystemMap* map = nullptr;
    int64_t fsBytes = 0;   ///< a file said to be larger is not followed
    uint64_t skipped = 0;  ///< files not followed for their size
    // Sum of the stored path lengths, checked against kMaxPathBytes before a path is added.
    size_t pathBytes = 0;
    // Set once a bound is reached. It ends the block walk, the file and the folder loop alike, and
    // what was gathered until then is kept.
    bool full = false;
    std::unordered_set<uint64_t> linked;  ///< files of several names already walked
};

// Called for each block of the file whose path was stored last. Consecutive blocks of one file
// grow a single extent: blocks 50, 51, 52 and 90 give (50, 3) and (90, 1).
TSK_WALK_RET_ENUM OwnedBlock(TSK_FS_FILE*, TSK_OFF_T, TSK_DADDR_T addr, char*, size_t, TSK_FS_BLOCK_FLAG_ENUM flags,
                             void* ptr)
{
    OwnerWalk& walk = *static_cast<OwnerWalk*>(ptr);
    // Resident data and sparse holes have no block of their own on the volume, so their address
    // must not be entered as owned.
    if ((flags & (TSK_FS_BLOCK_FLAG_RES | TSK_FS_BLOCK_FLAG_SPARSE)) != 0)
        return TSK_WALK_CONT;
    std::vector<VolumeMap::OwnerExtent>& owners = walk.map->owners;
    // The file's number is its place in paths, so the path has to be pushed before the walk
    // starts. With paths empty the subtraction would wrap.
    const uint32_t file = static_cast<uint32_t>(walk.map->paths.size() - 1);
    if (!owners.empty() && owners.back().file == file && owners.back().first + owners.back().count == addr) {
        ++owners.back().count;
        return TSK_WALK_CONT;
    }
    if (owners.size() >= VolumeMap::kMaxOwnerExtents) {
        walk.full = true;
        return TSK_WALK_STOP;
    }
    owners.push_back(VolumeMap::OwnerExtent{addr, 1, file});
    return TSK_WALK_CONT;
}

// A file whose size is beyond its file system's bytes has forged metadata:
// following it could make the library walk an absurd number of blocks.
bool FollowedFile(const TSK_FS_FILE* file, OwnerWalk& walk)
{
    // Missing metadata and a negative size are refused as well, and counted among the skipped.
    if (file->meta && file->meta->size >= 0 && file->meta->size <= walk.fsBytes)
        return true;
    ++walk.skipped;
    return false;
}

// Stores one file's path and inode, then walks its blocks. WalkFolders ignores the result and goes
// by walk.full and by whether paths has grown, so a return that passes a file over must leave
// paths untouched.
TSK_WALK_RET_ENUM OwnedFile(TSK_FS_FILE* file, const char* parent, void* ptr)
{
    OwnerWalk& walk = *static_cast<OwnerWalk*>(ptr);
    if (walk.full)
        return TSK_WALK_STOP;
    if (!file->name || !file->meta || !file->name->name || TSK_FS_ISDOT(file->name->name))
        return TSK_WALK_CONT;
    const uint64_t inode = file->meta->addr;
    // A file of several hard links is walked under the first name met; walking it again would
    // enter the same blocks twice. Inodes with a single link are not put in the set, which keeps
    // it small.
    if (file->meta->nlink > 1 && !walk.linked.insert(inode).second)
        return TSK_WALK_CONT;
    if (!FollowedFile(file, walk))
        return TSK_WALK_CONT;
    // The parent comes without a leading slash and with a trailing one: "docs/" and "a.jpg" give
    // "/docs/a.jpg". For the root it is empty.
    std::string path = "/";
    path += parent ? parent : "";
    path += file->name->name;
    // The second test keeps file numbers below UINT32_MAX, the value Place uses for a block with
    // no owner.
    if (walk.pathBytes + path.size() > VolumeMap::kMaxPathBytes || walk.map->paths.size() >= UINT32_MAX) {
        walk.full = true;
        return TSK_WALK_STOP;
    }
    walk.pathBytes += path.size();
    // paths and inodes are parallel: both must grow together, since an extent's file number
    // indexes either one.
    walk.map->paths.push_back(std::move(path));
    walk.map->inodes.push_back(inode);
    tsk_fs_file_walk(file, static_cast<TSK_FS_FILE_WALK_FLAG_ENUM>(TSK_FS_FILE_WALK_FLAG_AONLY |
                                                                   TSK_FS_FILE_WALK_FLAG_NOSPARSE),
                     OwnedBlock, ptr);
    tsk_error_reset();  // a file the library cannot follow keeps what it found
    return walk.full ? TSK_WALK_STOP : TSK_WALK_CONT;
}

// Every file below the root, folder by folder: each folder is opened once
// (a folder named twice, or looping back, is passed over), and one whose
// size is beyond its file system is not opened at all. False when a folder
// could not be read.
bool WalkFolders(TSK_FS_INFO* fs, OwnerWalk& walk)
{
    bool complete = true;
    // An explicit stack instead of recursion, so deeply nested folders cannot exhaust the call
    // stack. The last folder added is opened first.
    std::vector<std::pair<TSK_INUM_T, std::string>> folders{{fs->root_inum, std::string()}};
    std::unordered_set<TSK_INUM_T> opened;
    while (!folders.empty() && !walk.full) {
        // A copy, not a reference: pop_back destroys the entry while parent is still needed for
        // the whole folder.
        const auto [inode, parent] = folders.back();
        folders.pop_back();
        if (!opened.insert(inode).second)
            continue;
        TSK_FS_DIR* folder = tsk_fs_dir_open_meta(fs, inode);
        if (!folder) {
            // An unreadable folder loses only what lies below it; the others are still walked.
            complete = false;
            continue;
        }
        const size_t count = tsk_fs_dir_getsize(folder);
        for (size_t i = 0; i < count && !walk.full; ++i) {
            TSK_FS_FILE* file = tsk_fs_dir_get(folder, i);
            if (!file)
                continue;
            // Only names still in use are followed, as a deleted entry may point to metadata that
            // now belongs to another file. The dot entries would lead back to this folder or its
            // parent.
            if (file->name && (file->name->flags & TSK_FS_NAME_FLAG_ALLOC) && file->name->name &&
                !TSK_FS_ISDOT(file->name->name)) {
                // Growth of paths is the sign that OwnedFile took the entry. A folder refused for
                // its size, or already met under another name, does not grow it and so is not
                // queued.
                const size_t before = walk.map->paths.size();
                OwnedFile(file, parent.c_str(), &walk);
                // A folder followed for its own blocks is opened in its turn.
                if (file->meta && file->meta->type == TSK_FS_META_TYPE_DIR && walk.map->paths.size() > before)
                    folders.emplace_back(file->meta->addr, parent + file->name->name + "/");
            }
            tsk_fs_file_close(file);
        }
        tsk_fs_dir_close(folder);
    }
    return complete;
}

// Ranges minus a sorted list of disjoint intervals.
std::vector<SearchRange> Without(const std::vector<SearchRange>& ranges,
                                 const std::vector<std::pair<int64_t, int64_t>>& cut)
{
    std::vector<SearchRange> out;
    for (SearchRange range : ranges) {
        // Finds the first interval starting after the range's start, then steps back one, since
        // the interval before may still cover that start.
        auto it = std::upper_bound(cut.begin(), cut.end(), std::make_pair(range.start, INT64_MAX));
        if (it != cut.begin())
            --it;
        for (; it != cut.end() && it->first < range.end && range.start < range.end; ++it) {
            if (it->second <= range.start)
                continue;
            if (it->first > range.start)
                out.push_back(SearchRange{range.start, it->first, range.step});
            // Past the cut, on the same grid.
            int64_t next = it->second;
            // Rounds up so later headers stay on the range's own boundaries. With start 0, step
            // 4096 and a cut from 5000 to 9000, the piece 0 to 5000 is kept and the search resumes
            // at 12288, not at 9000.
            if (range.step > 1)
                next = range.start + (next - range.start + range.step - 1) / range.step * range.step;
            range.start = next;
        }
        if (range.start < range.end)
            out.push_back(range);
    }
    return out;
}

// Gives the sorted, disjoint intervals Without needs. Empty or reversed spans are dropped, and
// touching ones are joined: 0-10 and 10-20 become 0-20.
std::vector<std::pair<int64_t, int64_t>> Merged(std::vector<std::pair<int64_t, int64_t>> spans)
{
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const auto& span : spans) {
        if (span.first >= span.second)
            continue;
        if (!out.empty() && span.first <= out.back().second)
            out.back().second = std::max(out.back().second, span.second);
        else
            out.push_back(span);
    }
    return out;
}

}  // namespace

bool VolumeLayout::AnythingKnown() const
{
    if (!table.empty())
        return true;
    for (const Volume& volume : volumes)
        if (volume.fsKnown)
            return true;
    return false;
}

// Finds the last free run starting at or before the block and tests whether the block lies past
// its end. With a run (10, 5), block 12 is free and block 15 allocated. A block before the first
// run counts as allocated.
bool VolumeMap::FileSystemMap::Allocated(uint64_t block) const
{
    if (block >= freeFrom)
        return false;
    auto it = std::upper_bound(free.begin(), free.end(), std::make_pair(block, UINT64_MAX));
    if (it == free.begin())
        return true;
    --it;
    return block >= it->first + it->second;
}

// Needs owners sorted by first block, as the constructor leaves them. Null when the block falls
// before or after the nearest extent, or when no owners were read; the pointer leads into owners
// and is good only while that vector is unchanged.
const VolumeMap::OwnerExtent* VolumeMap::FileSystemMap::Owner(uint64_t block) const
{
    auto it = std::upper_bound(owners.begin(), owners.end(), block,
                               [](uint64_t b, const OwnerExtent& e) { return b < e.first; });
    if (it == owners.begin())
        return nullptr;
    --it;
    return block < it->first + it->count ? &*it : nullptr;
}

VolumeMap::VolumeMap(InputSource& source, int64_t length_, bool owners, bool logProblems) : length(length_)
{
    // The image lives only as long as this constructor, so every table and file system opened on
    // it must be closed before the end. No library pointer may be kept in layout or maps.
    TskImage image(source, length);
    if (!image.Info()) {
        Volume volume;
        volume.length = std::max<int64_t>(length, 0);
        volume.note = length <= 0 ? wxString("the input is empty") : LibraryError();
        layout.volumes.push_back(volume);
        return;
    }
    tsk_error_reset();
    std::vector<std::pair<Volume, TSK_FS_INFO*>> found;
    // A GUID table first: the library's own detection, finding the protective
    // DOS table beside it, does not free the DOS table it drops.
    TSK_VS_INFO* vs = tsk_vs_open(image.Info(), 0, TSK_VS_TYPE_GPT);
    if (!vs) {
        tsk_error_reset();
        vs = tsk_vs_open(image.Info(), 0, TSK_VS_TYPE_DETECT);
    }
    if (vs) {
        layout.table = wxString::FromUTF8(tsk_vs_type_todesc(vs->vstype));
        // The note tells a reader of the table that the list was cut, since the loop below stops
        // at the bound silently.
        if (vs->part_count > kMaxVolumes)
            layout.tableNote = wxString::Format("%u entries; the first %zu are listed",
                                                static_cast<unsigned>(vs->part_count), kMaxVolumes);
        for (TSK_PNUM_T i = 0; i < vs->part_count && i < kMaxVolumes; ++i) {
            const TSK_VS_PART_INFO* part = tsk_vs_part_get(vs, i);
            if (!part)
                continue;
            Volume volume;
            volume.kind = (part->flags & TSK_VS_PART_FLAG_META)      ? Volume::Kind::TableArea
                          : (part->flags & TSK_VS_PART_FLAG_ALLOC) ? Volume::Kind::Partition
                                                                    : Volume::Kind::Unpartitioned;
            volume.index = static_cast<int>(part->addr);
            volume.type = part->desc ? wxString::FromUTF8(part->desc) : wxString();
            volume.start = SectorBytes(part->start, vs->block_size, vs->offset);
            volume.length = SectorBytes(part->len, vs->block_size, 0);
            TSK_FS_INFO* fs = nullptr;
            // Only partitions are probed for a file system; unpartitioned space and the table's
            // own area are listed without one.
            if (volume.kind == Volume::Kind::Partition) {
                fs = tsk_fs_open_vol(part, TSK_FS_TYPE_DETECT);
                if (!fs)
                    volume.note = LibraryError();
            }
            found.emplace_back(volume, fs);
        }
    } else {
        // Without a table the whole input is tried as one file system from byte 0. The Volume
        // keeps its default kind, Whole, and start 0. The reset keeps the failed table search out
        // of the file system's error text.
        tsk_error_reset();
        Volume volume;
        volume.length = length;
        TSK_FS_INFO* fs = tsk_fs_open_img(image.Info(), 0, TSK_FS_TYPE_DETECT);
        if (!fs)
            volume.note = LibraryError();
        found.emplace_back(volume, fs);
    }

    for (auto& [volume, fs] : found) {
        if (fs) {
            volume.fsKnown = true;
            volume.fileSystem = wxString::FromUTF8(tsk_fs_type_toname(fs->ftype));
            volume.blockSize = fs->block_size;
            volume.clusterSize = ClusterSize(source, fs);
            volume.firstBlock = fs->first_block;
            volume.lastBlock = fs->last_block;
            volume.fsStart = fs->offset;
            // On a truncated image the last block present comes before the last one the file
            // system claims, and walking past it would only bring read errors.
            const uint64_t lastHere = std::min<uint64_t>(fs->last_block_act, fs->last_block);
            // Last block plus one is the count: last block 2559 of 4096 bytes gives 10485760
            // bytes. This is then cut at the input's end, and is zero if the file system starts
            // beyond it.
            volume.fsLength = std::max<int64_t>(
                0, std::min<int64_t>(SectorBytes(lastHere + 1, fs->block_size, 0), length - volume.fsStart));
            FileSystemMap map;
            // The volume itself is appended at the end of this pass, so the current size is the
            // index it will get. Each pass must append exactly one volume for this to hold.
            map.volume = layout.volumes.size();
            FreeWalk freeWalk{&map};
            if (tsk_fs_block_walk(fs, fs->first_block, lastHere,
                                  static_cast<TSK_FS_BLOCK_WALK_FLAG_ENUM>(TSK_FS_BLOCK_WALK_FLAG_UNALLOC |
                                                                           TSK_FS_BLOCK_WALK_FLAG_AONLY),
                                  FreeBlock, &freeWalk) != 0) {
                // What was not walked counts as free: searched, never missed.
                const wxString why = LibraryError();
                // The walk does not tell how far it came, so the last run's end is the safe point:
                // after a run (100, 20), everything from block 120 counts as free, even allocated
                // blocks that were walked past.
                if (map.freeFrom == UINT64_MAX)
                    map.freeFrom = map.free.empty() ? fs->first_block : map.free.back().first + map.free.back().second;
                if (logProblems)
                    wxLogWarning("The free blocks of the %s file system at byte %lld could not all be read (%s): "
                                 "from block %llu on it is searched whole.",
                                 volume.fileSystem, static_cast<long long>(volume.fsStart), why,
                                 static_cast<unsigned long long>(map.freeFrom));
            } else if (map.freeFrom != UINT64_MAX && logProblems) {
                // The walk itself succeeded here; freeFrom is set only because FreeBlock stopped
                // at its bound.
                wxLogWarning("The %s file system at byte %lld has more free stretches than are kept: "
                             "from block %llu on it is searched whole.",
                             volume.fileSystem, static_cast<long long>(volume.fsStart),
                             static_cast<unsigned long long>(map.freeFrom));
            }
            if (owners) {
                OwnerWalk walk;
                walk.map = &map;
                // The root folder's own blocks, then every file below it.
                walk.fsBytes = volume.fsLength;
                // WalkFolders reports only the entries within folders, so the root's own blocks
                // have to be walked separately.
                TSK_FS_FILE* root = tsk_fs_file_open_meta(fs, nullptr, fs->root_inum);
                if (!root && logProblems)
                    wxLogWarning("The files of the %s file system at byte %lld could not be read (%s).",
                                 volume.fileSystem, static_cast<long long>(volume.fsStart), LibraryError());
                const bool rootFollowed = root && FollowedFile(root, walk);
                if (rootFollowed) {
                    // Makes the root file number 0, and must come before the walk because
                    // OwnedBlock takes the last path as the owner.
                    map.paths.emplace_back("/");
                    map.inodes.push_back(fs->root_inum);
                    tsk_fs_file_walk(root, static_cast<TSK_FS_FILE_WALK_FLAG_ENUM>(TSK_FS_FILE_WALK_FLAG_AONLY |
                                                                                   TSK_FS_FILE_WALK_FLAG_NOSPARSE),
                                     OwnedBlock, &walk);
                }
                if (root)
                    tsk_fs_file_close(root);
                tsk_error_reset();
                // logProblems stands last on purpose of order: the folders must be walked even
                // when no warning is wanted. A root that was refused is not entered at all.
                if (rootFollowed && !WalkFolders(fs, walk) && logProblems)
                    wxLogWarning("The files of the %s file system at byte %lld could not all be read (%s).",
                                 volume.fileSystem, static_cast<long long>(volume.fsStart), LibraryError());
                tsk_error_reset();
                if (walk.skipped != 0 && logProblems)
                    wxLogWarning("The %s file system at byte %lld has %llu files said to be larger than it: "
                                 "the blocks they name are not taken as theirs.",
                                 volume.fileSystem, static_cast<long long>(volume.fsStart),
                                 static_cast<unsigned long long>(walk.skipped));
                if (walk.full && logProblems)
                    wxLogWarning("The %s file system at byte %lld has more files than are kept: "
                                 "the owners of its further blocks are not named.",
                                 volume.fileSystem, static_cast<long long>(volume.fsStart));
                // Files are met in folder order, not block order, while Owner searches by first
                // block.
                std::sort(map.owners.begin(), map.owners.end(),
                          [](const OwnerExtent& a, const OwnerExtent& b) { return a.first < b.first; });
            }
            maps.push_back(std::move(map));
            tsk_fs_close(fs);
        } else if (logProblems && volume.kind == Volume::Kind::Partition) {
            wxLogWarning("Partition %d (%s) at byte %lld: no file system known there (%s); it is searched whole.",
                         volume.index, volume.type, static_cast<long long>(volume.start), volume.note);
        }
        // Volumes without a file system are listed too, but have no entry in maps, so the two
        // vectors do not share indices; map.volume links them.
        layout.volumes.push_back(volume);
    }
    // Closed after the file systems, which were opened from this table's entries.
    if (vs)
        tsk_vs_close(vs);
    if (image.UnreadableSectors() > 0 && logProblems)
        wxLogWarning("%lld sectors could not be read while the partitions and file systems were read: "
                     "they were taken as zeros.",
                     static_cast<long long>(image.UnreadableSectors()));
}

// Builds two kinds of stretch: those searched at every offset, and free blocks searched on a grid.
// Where they overlap, the search at every offset wins, so no byte is listed twice.
std::vector<SearchRange> VolumeMap::FreeSpace() const
{
    // Everything outside the known file systems, and partitions of no known
    // file system, are searched whole (partitions may overlap).
    std::vector<std::pair<int64_t, int64_t>> known, unknown;
    for (const Volume& volume : layout.volumes) {
        // The file system's own extent is used, not the partition's, so bytes between its end and
        // the partition's end are still searched whole.
        if (volume.fsKnown)
            known.emplace_back(volume.fsStart, volume.fsStart + volume.fsLength);
        else if (volume.kind == Volume::Kind::Partition)
            unknown.emplace_back(volume.start, std::min(length, volume.start + volume.length));
    }
    known = Merged(known);
    unknown = Merged(unknown);
    std::vector<SearchRange> whole = Without({SearchRange{0, length, 1}}, known);
    for (const auto& span : unknown)
        whole.push_back(SearchRange{std::max<int64_t>(span.first, 0), span.second, 1});
    std::vector<std::pair<int64_t, int64_t>> wholeSpans;
    for (const SearchRange& range : whole)
        wholeSpans.emplace_back(range.start, range.end);
    wholeSpans = Merged(wholeSpans);

    std::vector<SearchRange> free;
    for (const FileSystemMap& map : maps) {
        const Volume& volume = layout.volumes[map.volume];
        const int64_t size = volume.blockSize;
        const int64_t end = volume.fsStart + volume.fsLength;
        // Headers of files start on clusters, which may span several blocks: with blocks of 512
        // and clusters of 4096 bytes, stepping by block would test eight times as many places.
        const uint32_t step = volume.clusterSize >= volume.blockSize ? volume.clusterSize : volume.blockSize;
        for (const auto& [first, count] : map.free) {
            const int64_t from = volume.fsStart + static_cast<int64_t>(first) * size;
            free.push_back(SearchRange{from, std::min(end, from + static_cast<int64_t>(count) * size), step});
        }
        // This tail may begin at a block that starts no cluster, so it is stepped by block, which
        // still meets every cluster boundary.
        if (map.freeFrom != UINT64_MAX) {
            const int64_t from = volume.fsStart + static_cast<int64_t>(map.freeFrom) * size;
            free.push_back(SearchRange{from, end, static_cast<uint32_t>(size)});
        }
    }
    std::sort(free.begin(), free.end(), [](const SearchRange& a, const SearchRange& b) { return a.start < b.start; });
    // A stretch two file systems both claim free is searched once, on the
    // first one's grid.
    std::vector<SearchRange> clean;
    int64_t covered = 0;
    for (SearchRange range : free) {
        // Moves the start past what is covered without leaving this range's grid: start 8192, step
        // 4096 and covered 10000 give 12288. A range pushed beyond its end is dropped below.
        if (range.start < covered)
            range.start = range.start + (covered - range.start + range.step - 1) / range.step * range.step;
        if (range.start < range.end && range.start < length) {
            range.end = std::min(range.end, length);
            clean.push_back(range);
            covered = range.end;
        }
    }
    // The gridded ranges give way to the whole spans, which already test every offset there.
    std::vector<SearchRange> out = Without(clean, wholeSpans);
    for (const auto& span : wholeSpans)
        out.push_back(SearchRange{span.first, span.second, 1});
    std::sort(out.begin(), out.end(), [](const SearchRange& a, const SearchRange& b) { return a.start < b.start; });
    return out;
}

// Works the ranges out anew on each call. The sum is right only because FreeSpace returns no
// overlaps; it counts bytes, not the offsets tested.
int64_t VolumeMap::FreeBytes() const
{
    int64_t total = 0;
    for (const SearchRange& range : FreeSpace())
        total += range.end - range.start;
    return total;
}

// Leaves the record alone when neither a table nor a file system was found. The volume is chosen
// by the header's offset alone, while the blocks are taken from all runs, which may lie in other
// volumes.
void VolumeMap::Place(ImageRecord& record) const
{
    if (!layout.AnythingKnown())
        return;
    VolumePlace& place = record.volume;
    place.known = true;
    // The volume the header lies in: a partition before the space around it.
    const Volume* best = nullptr;
    for (const Volume& volume : layout.volumes) {
        if (record.headerOffset < volume.start || record.headerOffset >= volume.start + volume.length)
            continue;
        // The first match stands until a better one comes: a partition replaces another kind, and
        // a volume with a known file system replaces one without.
        if (!best || (best->kind != Volume::Kind::Partition && volume.kind == Volume::Kind::Partition) ||
            (!best->fsKnown && volume.fsKnown))
            best = &volume;
    }
    if (best) {
        if (best->kind == Volume::Kind::Partition) {
            place.partition = best->index;
            place.partitionType = best->type;
            place.partitionStart = best->start;
        }
        if (best->fsKnown)
            place.fileSystem = best->fileSystem;
    }
    constexpr size_t kMaxUses = 1024;  // an image's stretches named at most
    for (const ByteRun& run : record.runs) {
        for (const FileSystemMap& map : maps) {
            const Volume& volume = layout.volumes[map.volume];
            const int64_t size = volume.blockSize;
            // Cuts the run to the file system's bytes. Parts of a run outside every file system
            // get no entry in blocks.
            int64_t at = std::max(run.inputOffset, volume.fsStart);
            const int64_t end = std::min(run.inputOffset + static_cast<int64_t>(run.length),
                                         volume.fsStart + volume.fsLength);
            while (at < end && size > 0) {
                const uint64_t block = static_cast<uint64_t>((at - volume.fsStart) / size);
                const bool allocated = map.Allocated(block);
                const OwnerExtent* owner = allocated ? map.Owner(block) : nullptr;
                // The first step ends at the block's boundary, not a full block further on: with
                // blocks of 4096 from byte 0 and a run from 5000, it stops at 8192, and later
                // steps are whole blocks.
                int64_t stop = std::min(end, volume.fsStart + static_cast<int64_t>(block + 1) * size);
                while (stop < end) {
                    const uint64_t next = static_cast<uint64_t>((stop - volume.fsStart) / size);
                    const bool nextAllocated = map.Allocated(next);
                    const OwnerExtent* nextOwner = nextAllocated ? map.Owner(next) : nullptr;
                    // Compares file numbers, not extents, so a file's neighbouring extents stay
                    // one stretch. UINT32_MAX stands for no owner and cannot be a real file
                    // number.
                    if (nextAllocated != allocated || (nextOwner ? nextOwner->file : UINT32_MAX) !=
                                                          (owner ? owner->file : UINT32_MAX))
                        break;
                    stop = std::min(end, stop + size);
                }
                BlockUse use;
                use.inputOffset = at;
                use.length = static_cast<uint64_t>(stop - at);
                use.allocated = allocated;
                if (owner) {
                    use.inode = map.inodes[owner->file];
                    use.path = wxString::FromUTF8(map.paths[owner->file].c_str());
                }
                // Ends the whole placement, not just this run; the volume fields are already
                // filled by then.
                if (record.blocks.size() >= kMaxUses)
                    return;
                record.blocks.push_back(use);
                at = stop;
            }
        }
    }
}

// Without a default case, a compiler that checks switches over enums can point out a kind added
// without a name here.
wxString VolumeKindName(Volume::Kind kind)
{
    switch (kind) {
    case Volume::Kind::Partition:
        return "partition";
    case Volume::Kind::Unpartitioned:
        return "unpartitioned";
    case Volume::Kind::TableArea:
        return "table";
    case Volume::Kind::Whole:
        break;
    }
    return "whole";
}

wxString VolumeTableText(const VolumeLayout& layout)
{
    wxString text;
    text += "Partition table: " + (layout.table.empty() ? wxString("none found") : layout.table);
    if (!layout.tableNote.empty())
        text += " (" + layout.tableNote + ")";
    text += "\n";
    // The widths must match those of the two formats in the loop below, or the columns no longer
    // line up.
    text += wxString::Format("%-5s %-14s %14s %14s  %-28s %-10s %6s %8s  %s\n", "#", "kind", "start", "length",
                             "type", "fs", "block", "cluster", "blocks");
    for (const Volume& v : layout.volumes) {
        const wxString index = v.index >= 0 ? wxString::Format("%d", v.index) : wxString("-");
        wxString line = wxString::Format("%-5s %-14s %14lld %14lld  %-28s ", index, VolumeKindName(v.kind),
                                         static_cast<long long>(v.start), static_cast<long long>(v.length),
                                         v.type.empty() ? wxString("-") : v.type);
        // Only a partition or a whole input can say "unknown", with the library's reason, as only
        // these were probed; other kinds get a dash.
        if (v.fsKnown)
            line += wxString::Format("%-10s %6u %8u  %llu-%llu", v.fileSystem, v.blockSize, v.clusterSize,
                                     static_cast<unsigned long long>(v.firstBlock),
                                     static_cast<unsigned long long>(v.lastBlock));
        else if (v.kind == Volume::Kind::Partition || v.kind == Volume::Kind::Whole)
            line += "unknown" + (v.note.empty() ? wxString() : " (" + v.note + ")");
        else
            line += "-";
        line.Trim();
        text += line + "\n";
    }
    return text;
}

// Returns false and leaves table unchanged when the input cannot be opened. Owners and warnings
// are turned off, as the text shows neither; a reason for an unknown file system still appears
// through the volume's note.
bool ListVolumes(const wxString& inputPath, wxString& table)
{
    OpenedInput input = OpenInput(inputPath);
    if (!input.source)
        return false;
    const VolumeMap map(*input.source, input.length, false, false);
    table = VolumeTableText(map.Layout());
    return true;
}

}  // namespace salvora
