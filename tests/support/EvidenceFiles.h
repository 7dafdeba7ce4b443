#pragma once
// Evidence files for the tests: a disk-like image holding the fixture JPEGs at
// known offsets, and Expert Witness sets made from it with the system's
// ewfacquire, so the library reads sets written by an independent tool.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>
#include <wx/string.h>

#include "Bytes.h"
#include "InputSource.h"
#include "TempFolder.h"

namespace salvora {

/// ewfacquire's path, or empty when the EWF tools are not installed (a test
/// needing them skips).
std::string EwfAcquirePath();

struct PlacedImage {
    int64_t offset = 0;
    Bytes bytes;
};

/// Filler with every fixture JPEG placed at regular steps, several times,
/// out to about size bytes, rounded to whole 512-byte sectors (the library
/// reads whole sectors only).
struct EvidenceMedia {
    Bytes bytes;
    std::vector<PlacedImage> images;
};
EvidenceMedia MakeEvidenceMedia(size_t size);

/// Writes raw, then the set base.E01, base.E02, ... from it with fast
/// compression; segmentBytes 0 leaves the tool's default (one segment for a
/// small input), chunkSectors 0 the tool's chunks (64 sectors). Returns the
/// segment files, or nothing after a test failure.
std::vector<wxString> MakeEvidenceSet(const wxString& raw, const wxString& base, const std::string& segmentSize = "",
                                      int chunkSectors = 0);

/// The bytes every image of media that does not meet one of the ranges
/// holds; a run that carves the readable parts writes each of them.
std::vector<Bytes> ImagesOutside(const EvidenceMedia& media, const std::vector<MediaRange>& ranges);

/// A test over one disk-like media of about 2.6 MB and its Expert Witness set
/// of three 1 MiB segments (disk.E01 to disk.E03) in a fresh folder, beside
/// the raw image (disk.raw). Skips where the EWF tools are not installed.
class EvidenceSetTest : public ::testing::Test {
protected:
    void SetUp() override;

    TempFolder folder;
    EvidenceMedia media = MakeEvidenceMedia(2'600'000);
    std::vector<wxString> segments;
};

}  // namespace salvora
