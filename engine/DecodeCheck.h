#pragma once
// The complete-only verdict: does the image decode? This is the verdict of
// the library's JPEG loader (the JPEG library under the same colour rules,
// every scanline read, a fatal error means no), reached at a reduced output
// scale with bounded memory and time, and silently: nothing is logged or
// printed for an image that does not decode.

#include <cstddef>
#include <cstdint>
#include <wx/string.h>

namespace salvora {

/// The verdict on an image in memory, and on an image file. Both decode the
/// image's marker skeleton (see JpegSkeleton.h), which gives the verdict of
/// decoding the whole image.
bool ImageDecodes(const uint8_t* data, size_t size);
bool ImageFileDecodes(const wxString& path);

/// The same verdict reached by decoding every byte of the image.
bool ImageDecodesFully(const uint8_t* data, size_t size);

}  // namespace salvora
