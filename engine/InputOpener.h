#pragma once
// Opening a run's input: whatever the path names (a regular file or a disk
// device today), the run gets one InputSource with its length and identity.
// Other kinds of source (evidence-file readers, database page walkers) join
// here, picked by what the path holds.

#include <cstdint>
#include <memory>
#include <wx/string.h>

#include "InputSource.h"

namespace salvora {

/// An input ready to be scanned.
struct OpenedInput {
    std::unique_ptr<InputSource> source;  ///< null when the input could not be opened
    int64_t length = 0;                   ///< bytes to scan
    FileIdentity identity;                ///< of the file or device read
};

/// Opens the input at path for reading only. A path that names nothing, a
/// FIFO, a socket or a character device (which could not be read twice or
/// would wait for a writer), or a file that cannot be opened is refused with
/// its message logged here, and the result holds no source.
OpenedInput OpenInput(const wxString& path);

}  // namespace salvora
