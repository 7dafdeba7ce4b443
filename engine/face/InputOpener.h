#pragma once
// Opening a run's input: whatever the path names (a regular file or a disk
// device today), the run gets one InputSource with its length and identity.
// Other kinds of source (evidence-file readers, database page walkers) join
// here, picked by what the path holds.

#include <cstdint>
#include <memory>
#include <vector>
#include <wx/string.h>

#include "InputSource.h"

namespace salvora {

/// An input ready to be scanned.
struct OpenedInput {
    std::unique_ptr<InputSource> source;  ///< null when the input could not be opened
    int64_t length = 0;                   ///< bytes to scan
    FileIdentity identity;                ///< of the file or device read (the first one of a set)
    /// Every file read, in order: the input itself, or each segment file of
    /// an evidence set or part of a split raw image that is present.
    std::vector<wxString> sourceFiles;
    std::vector<FileIdentity> sourceIdentities;  ///< of each source file: none is ever written
    /// An Expert Witness set or a split raw image: offsets are offsets in the
    /// media they hold together, not in any one file.
    bool isEvidenceContainer = false;
    /// Stretches of the input that could not be read and were scanned as
    /// zeros. Known only once the run has read them: filled at its end.
    std::vector<MediaRange> unreadable;
};

/// Opens the input at path for reading only. An Expert Witness evidence file
/// (by its signature) is read as the media of its whole set of segments; a
/// first part named ".001" with more parts beside it as the whole split
/// image. A path that names nothing, a FIFO, a socket or a character device
/// (which could not be read twice or would wait for a writer), a file that
/// cannot be opened, a device whose size cannot be read or is 0, a later segment or part given for the first, or an
/// evidence set of which nothing can be read is refused with its message
/// logged here, and the result holds no source.
OpenedInput OpenInput(const wxString& path);

}  // namespace salvora
