#pragma once
// The complete-only verdict: does the library's image loader decode it?
// Logging is off for the calling thread while it tries, and the loader's
// verbose messages are off for this load, so a failed decode says nothing.

#include <cstddef>
#include <cstdint>
#include <wx/string.h>

bool ImageDecodes(const uint8_t* data, size_t size);
bool ImageFileDecodes(const wxString& path);
