#pragma once
// The choices of one extraction run and the tallies it keeps.

#include <cstdint>
#include <memory>
#include <wx/string.h>

namespace salvora {

/// Which JPEG headers start an image. The engine treats any value other than
/// JFIF and EXIF as Any.
enum class HeaderType : int32_t {
    Any = 0,   ///< FF D8 FF followed by any byte except D8, D9 and FF
    JFIF = 1,  ///< FF D8 FF E0: start of image followed by an APP0 marker
    EXIF = 2   ///< FF D8 FF E1: start of image followed by an APP1 marker
};

struct ResumeMemory;  // ResumeReader.h

/// Where an interrupted run stopped, read back from its report: a resumed
/// run searches on from position with the tallies it had and what it
/// remembered of the images it kept.
struct ResumePoint {
    bool active = false;
    int64_t position = 0;
    int32_t headersFound = 0;
    int32_t filesExtracted = 0;
    int32_t completeFiles = 0;
    int32_t filtered = 0;
    int64_t reportLength = 0;  ///< bytes of the report before its closing lines
    // The report as it was judged: it is cut only while it is still that file.
    uint64_t reportDevice = 0;
    uint64_t reportInode = 0;
    int64_t reportSize = 0;
    std::shared_ptr<const ResumeMemory> memory;
};

/// What happens with a header inside an image already kept whole in this run
/// (an EXIF thumbnail, a preview).
enum class EmbeddedImages { Keep, Skip, Apart };

/// The stretch of the input whose headers a run carves, [start, end): an
/// image whose header lies in it is followed past its end.
struct InputPart {
    bool active = false;
    int64_t start = 0;
    int64_t end = 0;
};
/// How kept images are named: by number, or after the moment their EXIF
/// data says they were taken (in the output folder, a folder per day or per
/// camera model; undated ones by number in undated/).
enum class ByDate { Off, Plain, Day, Camera };

/// The digests a report lists for each image (--hash), as bits.
enum ReportHash : unsigned { kHashSha256 = 1, kHashSha1 = 2, kHashMd5 = 4 };
constexpr unsigned kDefaultReportHashes = kHashSha256 | kHashMd5;

/// Every choice a user can make for one run.
struct ExtractionSettings {
    wxString inputPath;
    wxString outputPath;
    uint32_t gapSize = 152;
    uint32_t segmentSize = 8040;
    bool segmented = false;
    bool sqlite = false;  ///< database mode: an SQLite input's values are read through its page chains
    /// Headers are looked for only where no file of a known file system
    /// lies: free blocks, unpartitioned space, partitions of no known file system.
    bool unallocated = false;
    bool skipFirstHeader = false;
    bool skipEverySecondHeader = false;
    HeaderType headerType = HeaderType::Any;
    bool reverseOrder = false;
    bool completeOnly = false;
    bool quiet = false;        ///< console program only
    bool progressBar = false;  ///< console program only: one line updated in place
    wxString reportPath;  ///< where the run's report goes; empty: no report
    bool reportOnly = false;  ///< walk, hash and judge every image, write none (with a report)
    wxString commandLine;  ///< the command line as given, for the report
    ResumePoint resume;    ///< go on from an interrupted run (its report is reportPath)
    InputPart part;        ///< only the headers of this part; outputs named after their header's offset
    int threads = 1;       ///< threads that carve the input in chunks; 0: one per core
    unsigned reportHashes = kDefaultReportHashes;  ///< ReportHash bits: the report's digests of each image

    // Filters: an image they reject is not kept and gives its number back.
    uint64_t minSize = 0;         ///< shorter images are not kept; 0: no minimum
    uint64_t maxSize = 0;         ///< the walk stops copying here; 0: no maximum
    uint32_t minWidth = 0;        ///< with minHeight: the frame must be at least this large;
    uint32_t minHeight = 0;       ///< 0: no minimum (an image without a frame then passes)
    bool skipDuplicates = false;  ///< an image whose bytes equal one kept in this run is not kept
    bool dropJunk = false;        ///< keep only images whose walk met a frame and a scan that agree
    EmbeddedImages embedded = EmbeddedImages::Keep;
    /// A multi-picture file is taken whole (its later images after the main
    /// one); those images are not written again on their own.
    bool wholeFiles = false;
    ByDate byDate = ByDate::Off;
    /// Every record carries the image's facts (frame, camera, date) and byte
    /// runs, with or without a report: read while the walk copies the image.
    bool recordFacts = false;

    /// Free space the run leaves on the output file system: it stops before
    /// an image once less is free. -1: the larger of 1 GiB and 2 % of the
    /// file system (a tenth of one under 10 GiB); 0: no reserve.
    int64_t reserveBytes = -1;

    /// Rejoin images stored in pieces: an image whose data breaks is
    /// continued from the cluster that goes on with it (FragmentSearch.h).
    bool fragments = false;
    uint32_t clusterSize = 0;               ///< 0: the size most headers' offsets are multiples of
    uint64_t reachClusters = 4096;          ///< the next piece lies at most this many clusters away
    uint64_t reachBytes = 64u << 20;        ///< and at most this many bytes away
    uint64_t fragmentTries = 65536;         ///< clusters tried for one image at most
    uint64_t fragmentBytes = 1u << 30;      ///< bytes decoded for one image at most

    /// True when any filter is on: the summary then says how many were filtered.
    bool AnyFilter() const
    {
        return minSize != 0 || maxSize != 0 || minWidth != 0 || minHeight != 0 || skipDuplicates || dropJunk ||
               embedded != EmbeddedImages::Keep;
    }
};

/// The tallies of one run. Only the engine writes them.
/// Why a run stopped before the end of its input without being cancelled.
enum class RunStop {
    None,
    Reserve,       ///< the output disk came down to its free-space reserve
    WriteError,    ///< writing an output failed
    OutputName,    ///< an output's name could not be written (not a regular file, refused)
    OutputFolder,  ///< the output folder (or its embedded/ folder) is gone or cannot be made
    ReadError      ///< the input could not be read on
};

/// The tallies a later run goes on from.
struct RunTally {
    int32_t headersFound = 0;
    int32_t filesExtracted = 0;
    int32_t completeFiles = 0;
    int32_t filtered = 0;
};

struct ExtractionCounters {
    int32_t filesExtracted = 0;  ///< output files written and kept; also the newest output number
    int32_t headersFound = 0;    ///< headers of the chosen type found
    int32_t completeFiles = 0;   ///< kept files whose image ended properly (and decoded)
    int64_t inputLength = 0;     ///< length of the input in bytes, read when it is opened
    int64_t positionReached = 0; ///< where the run stopped searching (the input length when it ended)
    bool cancelled = false;      ///< the run was stopped by its hooks before the input ended
    int32_t filtered = 0;        ///< images a filter did not keep
    int32_t rejoined = 0;        ///< kept images rejoined from pieces
    RunStop stop = RunStop::None; ///< why the run stopped early, when it was not cancelled
    /// The tallies at positionReached: an image the run stopped in is not
    /// counted, as a resumed run does it again.
    RunTally reachedTally;
};

}  // namespace salvora
