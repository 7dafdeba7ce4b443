#pragma once
// Reading a run's report back to go on with the run: where it stopped, its
// tallies and what it remembered of the images it kept. The report is read
// with an XML parser, so what another tool did to it (indenting it,
// reordering attributes, adding comments) does not mislead it; whatever it
// cannot take exactly is refused with the reason.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <wx/string.h>

#include "ExtractionSettings.h"
#include "ImageRecord.h"
#include "InputSource.h"

namespace salvora {

/// A kept image of the first part that later headers may lie inside.
struct ResumedParent {
    int number = 0;
    int64_t headerOffset = 0;
    std::vector<ByteRun> runs;
    uint64_t headerBytes = 0;
};

/// What the first part of a run remembered, restored from its records.
struct ResumeMemory {
    std::vector<std::pair<std::string, int>> keptHashes;  ///< SHA-256 and number of each kept image (duplicates)
    std::vector<ResumedParent> parents;  ///< the last kept images, oldest first (embedded handling)
};

/// Reads where the interrupted run of a report stopped, after checking that
/// the report was written by this version, for the same input (its size and
/// fingerprint) and with the same settings, and that its records agree with
/// its end. Logs why it refuses. cancelled is asked while a long report is
/// read; when it says yes the resume is refused.
bool ReadResumePoint(const wxString& reportPath, const ExtractionSettings& settings, InputSource& input,
                     int64_t inputLength, ResumePoint& point, const std::function<bool()>& cancelled = {});

}  // namespace salvora
