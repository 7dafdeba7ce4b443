#pragma once
// Everything one run shares between its header search and its extractions.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>
#include <wx/string.h>

#include "DateNames.h"
#include "DigestThread.h"
#include "FragmentSearch.h"
#include "ExtractionSettings.h"
#include "ImageRecord.h"
#include "InputSource.h"
#include "MakerTrailer.h"
#include "ResumeReader.h"
#include "RunHooks.h"
#include "ScanWindow.h"
#include "SkippingInput.h"
#include "VolumeMap.h"

namespace salvora {

class ReportWriter;

/// A kept whole image, as far as later headers are judged against it.
struct KeptImage {
    int number = 0;
    int64_t headerOffset = 0;
    std::vector<ByteRun> runs;
    uint64_t headerBytes = 0;  ///< its markers and segments before the image data
};

/// A kept file taken whole: where its later images start in the input, and
/// where its maker's trailer lies (any image inside that is the file's too).
struct KeptWholeFile {
    int number = 0;
    std::vector<int64_t> partStarts;
    int64_t trailerStart = 0;
    uint64_t trailerLength = 0;  ///< 0: no trailer
};

/// The number of the kept whole file whose later image starts at this
/// offset, or inside whose maker's trailer it lies (inTrailer then true); 0
/// for none.
inline int WholeFileOf(const std::deque<KeptWholeFile>& files, int64_t offset, bool& inTrailer)
{
    inTrailer = false;
    for (const KeptWholeFile& kept : files) {
        for (int64_t start : kept.partStarts)
            if (start == offset)
                return kept.number;
        if (offset > kept.trailerStart && static_cast<uint64_t>(offset - kept.trailerStart) < kept.trailerLength) {
            inTrailer = true;
            return kept.number;
        }
    }
    return 0;
}

/// What a run remembers of the kept file this record is, taken whole.
inline KeptWholeFile KeptWholeFileOf(const ImageRecord& record)
{
    KeptWholeFile kept{record.number, {}};
    for (size_t i = 1; i < record.parts.size(); ++i) {
        const ImagePart& part = record.parts[i];
        kept.partStarts.push_back(part.inputOffset);
        if (part.kind == kMakerTrailerPart) {
            kept.trailerStart = part.inputOffset;
            kept.trailerLength = part.length;
        }
    }
    return kept;
}

/// A record waiting, in order, for its image's digests.
struct PendingRecord {
    ImageRecord record;
    std::optional<uint64_t> digests;  ///< the digest thread's ticket, while they are owed
};

struct RunContext {
    RunContext(InputSource& input_, const ExtractionSettings& settings_, ExtractionCounters& counters_,
               const wxString& outputBase_, RunHooks& hooks_, const FileIdentity& inputIdentity_)
        : input(input_, settings_.inputPath), settings(settings_), counters(counters_), outputBase(outputBase_), hooks(hooks_),
          inputIdentity(inputIdentity_)
    {
    }

    SkippingInput input;  ///< the input, read on past its unreadable stretches
    const ExtractionSettings& settings;
    ExtractionCounters& counters;
    wxString outputBase;      ///< output path without extension: names are "%s%05i.jpg"
    RunHooks& hooks;
    FileIdentity inputIdentity;  ///< the input itself is never opened for writing
    std::vector<FileIdentity> sourceIdentities;  ///< nor any other file it is read from (segments, parts)

    bool IsInputFile(const FileIdentity& file) const
    {
        if (file.SameFileAs(inputIdentity))
            return true;
        for (const FileIdentity& source : sourceIdentities)
            if (file.SameFileAs(source))
                return true;
        return false;
    }
    /// The newest output number taken: ahead of the files counted by the
    /// numbers passed over because their name was the input.
    int lastNumber = 0;
    ScanWindow window;
    ReportWriter* report = nullptr;  ///< the run's report, when it keeps one
    const VolumeMap* volumes = nullptr;  ///< the input's partitions and file systems, when read
    /// Under settings.unallocated: the only stretches headers are looked for in.
    std::optional<std::vector<SearchRange>> searchRanges;
    /// Where an image still to be judged goes when it must leave memory, in
    /// the output folder; a kept one is renamed from there to its number.
    wxString scratchName;
    std::unique_ptr<DigestThread> digests;  ///< hashes the images, when a report or a filter needs them
    std::deque<KeptImage> keptImages;  ///< the last kept whole images, for embedded headers
    NameSuffixes dateSuffixes;  ///< under --by-date: the next suffix of each name handed out
    std::deque<KeptWholeFile> wholeFiles;  ///< the last kept files taken whole, for their later images' headers
    std::unordered_map<std::string, int> keptHashes;  ///< SHA-256 of kept images, for duplicates
    std::deque<PendingRecord> pendingRecords;  ///< finished images whose digests are still being made
    bool publishing = false;
    // Lent to each image in turn, so their pages are reused from image to image.
    std::vector<uint8_t> readBuffer;
    // The last cut-off walk under complete-only (ImageWalk.h, WalkMemory):
    // its marks and where it ended.
    std::vector<int64_t> cutOffMarks;
    int64_t cutOffEnd = 0;
    std::vector<uint8_t> outputBuffer;
    // Rejoining images stored in pieces: the stretches other images hold,
    // the first headers' offsets (for the cluster size), the cluster size
    // last said in the log, and what the search spent in the whole run.
    ClaimedRanges claimed;
    std::vector<int64_t> headerOffsets;
    uint32_t clusterSaid = 0;
    uint64_t fragmentDecoded = 0;
    bool fragmentBoundReached = false;
};

}  // namespace salvora
