#pragma once
// The choices of one extraction run and the tallies it keeps.

#include <cstdint>
#include <wx/string.h>

namespace salvora {

/// Which JPEG headers start an image. The engine treats any value other than
/// JFIF and EXIF as Any.
enum class HeaderType : int32_t {
    Any = 0,   ///< FF D8 FF followed by any byte except D8, D9 and FF
    JFIF = 1,  ///< FF D8 FF E0: start of image followed by an APP0 marker
    EXIF = 2   ///< FF D8 FF E1: start of image followed by an APP1 marker
};

/// Every choice a user can make for one run.
struct ExtractionSettings {
    wxString inputPath;
    wxString outputPath;
    uint32_t gapSize = 152;
    uint32_t segmentSize = 8040;
    bool segmented = false;
    bool skipFirstHeader = false;
    bool skipEverySecondHeader = false;
    HeaderType headerType = HeaderType::Any;
    bool reverseOrder = false;
    bool completeOnly = false;
    bool quiet = false;        ///< console program only
    bool progressBar = false;  ///< console program only: one line updated in place
};

/// The tallies of one run. Only the engine writes them.
struct ExtractionCounters {
    int32_t filesExtracted = 0;  ///< output files written and kept; also the newest output number
    int32_t headersFound = 0;    ///< headers of the chosen type found
    int32_t completeFiles = 0;   ///< kept files whose image ended properly (and decoded)
    int64_t inputLength = 0;     ///< length of the input in bytes, read when it is opened
};

}  // namespace salvora
