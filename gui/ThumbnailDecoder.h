#pragma once
// A small picture of a recovered image for the results window, made with the
// JPEG library's scaled decoding (the inverse transform works at 1/2, 1/4 or
// 1/8 of the size) and sampled down row by row, so that a thumbnail of a
// forged 60,000-pixel frame still needs one scanline of memory.

#include <cstdint>
#include <vector>
#include <wx/string.h>

namespace salvora {

struct Thumbnail {
    bool decoded = false;       ///< false: the library gave up (fatal error) or the file is missing
    /// Only the top band is picture: the data ended early or was damaged (the
    /// rest is grey), or the library gave up part way (rgb then holds the
    /// rows it decoded before, even though decoded is false).
    bool partial = false;
    int imageWidth = 0, imageHeight = 0;  ///< of the whole image, from its frame header
    int width = 0, height = 0;  ///< of the picture below, each at most the side asked for
    std::vector<uint8_t> rgb;   ///< width * height * 3 bytes
};

/// Decodes the JPEG file at path into a picture fitting side x side pixels,
/// keeping its proportions; of an image the library gives up on part way,
/// the rows decoded until then. Silent: the library's warnings about damaged
/// data (a cut-off image is filled with grey) are not printed. Safe to call
/// on any thread.
Thumbnail MakeThumbnail(const wxString& path, int side);

}  // namespace salvora
