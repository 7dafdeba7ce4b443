#pragma once
// The files of an Expert Witness evidence set, found and checked before the
// library is given them: which names belong to the set, which are missing,
// and whether each file is whole. The library reads a set only up to its
// first missing or broken segment and says little about which one it was;
// these checks let the messages name the file.

#include <cstddef>
#include <cstdint>
#include <vector>
#include <wx/string.h>

namespace salvora {

/// "EVF\x09\x0d\x0a\xff\x00": the start of every segment file (EWF version 1).
bool HasEwfSignature(const uint8_t* bytes, size_t n);
/// "EVF2\r\n\x81\x00": the start of a version 2 segment file (.Ex01).
bool HasEwf2Signature(const uint8_t* bytes, size_t n);
/// True for names ending in .E01 ... .E99, .EAA ... (either case) or .Ex01 ...
bool HasEwfName(const wxString& path);

/// The segment file names of the set path belongs to, in segment order.
struct SegmentNames {
    std::vector<wxString> paths;  ///< index 0 is segment 1; up to the highest one present
    std::vector<bool> present;    ///< whether each exists
    int givenSegment = 0;         ///< the segment number in the given name; 0 when it has no such name
};
/// A name outside the naming scheme gives a set of that one file.
SegmentNames FindSegmentNames(const wxString& path);

/// What a segment says of the media of its set: the first segment in its
/// volume section, each later one in its data section. Segments of one
/// acquisition say the same; a set identifier of zeros (as some tools write)
/// leaves the rest to tell sets apart.
struct SegmentMedia {
    bool known = false;
    uint32_t chunks = 0;
    uint32_t sectorsPerChunk = 0;
    uint32_t bytesPerSector = 0;
    uint64_t sectors = 0;
    uint8_t setIdentifier[16] = {};
    bool operator==(const SegmentMedia& other) const;
};

/// What the section chain of one segment file says.
struct SegmentLayout {
    bool readable = false;   ///< the file opened and starts with the signature
    int number = 0;          ///< segment number in the file header
    bool whole = false;      ///< the chain of sections reaches its closing "next" or "done" section
    bool lastOfSet = false;  ///< the closing section is "done"
    int64_t chunks = 0;      ///< chunks listed in its offset tables
    SegmentMedia media;      ///< from its volume or data section, where it has one
};
SegmentLayout ReadSegmentLayout(const wxString& path);

}  // namespace salvora
