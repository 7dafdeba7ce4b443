#pragma once
// Copying one image, from a header found by the search, into its own numbered
// output file, judging it complete or not, and under complete-only keeping it
// only when it also decodes.

#include <cstdint>
#include <wx/string.h>

struct RunContext;

/// The name of output file number n: "%s%05i.jpg" on the output base.
wxString OutputName(const wxString& outputBase, int number);

/// Extracts the image whose header starts at offset. False when the run must
/// stop: the input could not be positioned, the output file could not be
/// opened (or is the input itself), or writing failed. Each is logged here.
/// Also false, without a message, when the input no longer reaches the
/// header (it shrank during the run): that is where the input ends.
bool ExtractImage(RunContext& context, int64_t offset);
