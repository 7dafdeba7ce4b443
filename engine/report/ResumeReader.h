#pragma once
// Reading a run's report back to go on with the run (ReadResumePoint,
// declared in BeforeRun.h): where it stopped, its tallies and what it
// remembered of the images it kept. The report is read with an XML parser,
// so what another tool did to it (indenting it, reordering attributes,
// adding comments) does not mislead it; whatever it cannot take exactly is
// refused with the reason.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <wx/string.h>

#include "BeforeRun.h"
#include "ExtractionSettings.h"
#include "ImageRecord.h"
#include "InputSource.h"

namespace salvora {

/// How many kept images a run remembers to find headers that lie inside
/// them; a resumed run restores as many.
constexpr size_t kRememberedParents = 64;

/// A kept image of the first part that later headers may lie inside.
struct ResumedParent {
    int number = 0;
    int64_t headerOffset = 0;
    std::vector<ByteRun> runs;
    uint64_t headerBytes = 0;
};

/// A kept file of the first part taken whole: where its later parts begin
/// and where its maker's trailer lies.
struct ResumedWholeFile {
    int number = 0;
    std::vector<int64_t> partStarts;
    int64_t trailerStart = 0;
    uint64_t trailerLength = 0;  ///< 0: no trailer
};

/// What the first part of a run remembered, restored from its records.
struct ResumeMemory {
    std::vector<std::pair<std::string, int>> keptHashes;  ///< SHA-256 and number of each kept image (duplicates)
    std::vector<ResumedParent> parents;  ///< the last kept images, oldest first (embedded handling)
    /// Rejoining images stored in pieces: the stretches the images before
    /// held (a rejoined image's pieces, an image whole where it lies), the
    /// first header offsets (for the cluster size) and the kept images that
    /// were rejoined.
    std::vector<ByteRun> claimed;
    std::vector<int64_t> headerOffsets;
    int rejoined = 0;
    std::vector<ResumedWholeFile> wholeFiles;  ///< the last kept files taken whole, oldest first (their images)
};

}  // namespace salvora
