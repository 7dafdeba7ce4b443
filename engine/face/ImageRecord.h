#pragma once
// What became of one header handed to the extraction: the last stage of an
// image's road hands this to the run's hooks, so that a report (or anything
// else watching the run) learns every image's fate without a second read.

#include <cstdint>
#include <string>
#include <vector>
#include <wx/string.h>

#include "ImageFacts.h"

namespace salvora {

/// The complete-only verdict, where it was reached.
/// OverBudget: the check would have cost more than its budget allows
/// (DecodeCheck.h); such an image is not kept under complete-only.
enum class DecodeVerdict { NotChecked, Decodes, DoesNotDecode, OverBudget };

/// Where the image's bytes ended up.
enum class ImageFate {
    Kept,         ///< written under its number and kept
    Rejected,     ///< judged and not kept: its number was given back
    WriteFailed,  ///< writing failed; what reached the disk stays
    NotWritten    ///< no file could be made for it (see reason)
};

/// A piece of the input the image was copied from.
struct ByteRun {
    int64_t inputOffset = 0;    ///< where the piece lies in the input
    uint64_t length = 0;
    uint64_t outputOffset = 0;  ///< where it lies in the output
};

/// One image of an output that is a whole multi-part file: what it is and
/// where it lies in the output and in the input.
struct ImagePart {
    std::string kind;           ///< "main image", "disparity image", ...
    uint64_t outputOffset = 0;
    uint64_t length = 0;
    int64_t inputOffset = 0;    ///< where its first byte lies in the input
};

/// The partition and file system an image's header lies in (with a report,
/// on an input whose partitions or file systems are known).
struct VolumePlace {
    bool known = false;        ///< false: the input has no partition table or file system the run knows
    int partition = -1;        ///< the partition's index in its table; -1: none (unpartitioned, a bare file system)
    wxString partitionType;    ///< as the table names it
    int64_t partitionStart = 0;  ///< its first byte in the input
    wxString fileSystem;       ///< empty: none known there
};

/// Whether a stretch of an image's bytes lies in blocks a file system has
/// given to a file, and to which.
struct BlockUse {
    int64_t inputOffset = 0;
    uint64_t length = 0;
    bool allocated = false;
    uint64_t inode = 0;  ///< the owner's, when it is known
    wxString path;       ///< the owner's path; empty when no file is known to hold the blocks
};

struct ImageRecord {
    int64_t headerOffset = 0;
    int number = 0;          ///< output number, 0 when it has none
    wxString name;           ///< output name, empty when it has none
    uint64_t length = 0;     ///< bytes the walk took
    bool complete = false;   ///< the walk met the end-of-image marker
    DecodeVerdict decodes = DecodeVerdict::NotChecked;
    ImageFate fate = ImageFate::NotWritten;
    wxString reason;         ///< why it was not kept, in a few words
    uint8_t headerMarker = 0;  ///< the byte after FF D8 FF
    bool wouldBeName = false;  ///< report-only: the name is what it would have been called
    // Filled only when the run keeps a report:
    std::vector<ByteRun> runs;  ///< in output order; read in order they give the output
    wxString sha256, md5;       ///< of the bytes the walk took, lower-case hex
    wxString sha1;              ///< likewise, when the report lists SHA-1 (--hash)
    ImageFacts facts;           ///< frame, scan and EXIF facts read from the bytes taken
    uint64_t headerBytes = 0;   ///< bytes before the image data (markers and segments up to the first scan)
    bool stoppedAtMax = false;      /// the walk stopped copying at the maximum size
    int embeddedIn = 0;         ///< the number of the kept image this header lies inside, or 0
    int duplicateOf = 0;        ///< the number of the kept image with the same bytes, or 0
    bool apart = false;         ///< written in the embedded/ sub-folder
    // Database mode: where in the database the image came from.
    bool database = false;      ///< reassembled from a database value's pieces
    bool deletedSpace = false;  ///< found in deleted space (freeblocks, unallocated bytes, freelist pages)
    uint32_t databasePage = 0;  ///< the page its header lies on
    wxString databaseNote;      ///< where its pieces ended short, or what is missing
    // Images stored in pieces (rejoining on):
    int rejoinedPieces = 0;     ///< pieces it was rejoined from (2 or more), or 0
    uint32_t cluster = 0;       ///< the cluster size the pieces were searched on
    wxString fragmentNote;      ///< "rejoined from N pieces", or why it was not
    // Whole files (multi-picture files taken past the main image):
    std::vector<ImagePart> parts;  ///< the images of the output, when there are more than one
    wxString wholeNote;            ///< what was added after the main image, or why nothing was
    // Where the image lay in the input's partitions and file systems.
    VolumePlace volume;
    std::vector<BlockUse> blocks;  ///< the byte runs inside a known file system, by allocation
};

}  // namespace salvora
