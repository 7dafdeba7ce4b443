#pragma once
// The complete-only verdict: does the image decode? This is the verdict of
// the library's JPEG loader (the JPEG library under the same colour rules,
// every scanline read, a fatal error means no), reached at a reduced output
// scale with bounded memory and time, and silently: nothing is logged or
// printed for an image that does not decode.

//
// The check has a budget, so that crafted frames cannot make it cost without
// bound: the work of decoding is counted in pixel passes (the frame's pixels
// times the scans read so far), and an image may take 2 giga pixel passes
// (about a quarter of a second) plus 4096 per byte of the image (a real
// picture has at least a bit for every few hundred pixels it holds per scan),
// and 30 seconds. An image the check would take past its budget gets the
// verdict OverBudget and is not kept under complete-only: a 1.5 KB image
// claiming 65500 x 65500 pixels, or a progressive one of a thousand empty
// scans, is no photo. Past 1000 scans an image does not decode at all.

#include <cstddef>
#include <cstdint>
#include <wx/string.h>

#include "ImageRecord.h"

namespace salvora {

/// The verdict on an image in memory, and on an image file: Decodes,
/// DoesNotDecode or OverBudget. Both decode the image's marker skeleton (see
/// JpegSkeleton.h), which gives the verdict of decoding the whole image.
DecodeVerdict JudgeImage(const uint8_t* data, size_t size);
/// A file that cannot be opened or read gets NotChecked, with the reason in
/// problem: that is an error of the run, not a verdict on the image.
DecodeVerdict JudgeImageFile(const wxString& path, wxString* problem = nullptr);

/// True when the verdict is Decodes.
bool ImageDecodes(const uint8_t* data, size_t size);
bool ImageFileDecodes(const wxString& path);

/// The same verdict reached by decoding every byte of the image.
bool ImageDecodesFully(const uint8_t* data, size_t size);
DecodeVerdict JudgeImageFully(const uint8_t* data, size_t size, uint64_t imageBytes);

}  // namespace salvora
