#pragma once
// The complete-only verdict: does the image decode? The answer is the
// library's image loader's wherever that loader's memory need is modest;
// an image whose frame header claims more pixels than that is decoded by
// the JPEG library directly at an eighth of its size under a memory limit,
// with the same rule: a warning (such as data ending early) still decodes,
// a fatal error does not. Nothing is logged or printed either way.

#include <cstddef>
#include <cstdint>
#include <wx/string.h>

bool ImageDecodes(const uint8_t* data, size_t size);
bool ImageFileDecodes(const wxString& path);

