#pragma once
// Sizes and picture dimensions as users type them: "4096", "64K", "64M",
// "2G" (powers of 1024), and "640x480". Both programs read the filter
// settings through these, so they accept and refuse the same texts.

#include <cstdint>
#include <wx/string.h>

namespace salvora {

/// A byte count of at least 1, with an optional K, M or G suffix (either
/// case). False for zero, negative, non-numeric or overflowing text.
bool ParseByteSize(const wxString& text, uint64_t& bytes);

/// "WxH" with both at least 1 and at most 65535 (a JPEG frame's limit).
bool ParsePixels(const wxString& text, uint32_t& width, uint32_t& height);

/// The size as it is best written back: "64M" for 67108864, "1000" for 1000.
wxString ByteSizeText(uint64_t bytes);

}  // namespace salvora
