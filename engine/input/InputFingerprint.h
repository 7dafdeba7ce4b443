#pragma once
// A fingerprint of an input, kept in the report: a resumed run must read the
// same input as the run it goes on with, not merely one of the same size.

#include <cstdint>
#include <wx/string.h>

#include "InputSource.h"

namespace salvora {

/// "sha256:<hex>": the SHA-256 of the input's length and of five blocks of
/// 64 KiB read at its start, a quarter, half and three quarters of it and
/// at its end, each with its offset and how much of it could be read.
wxString InputFingerprint(InputSource& input, int64_t length);

}  // namespace salvora
