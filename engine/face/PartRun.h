#pragma once
// One part of an input carved on its own (--part), and the parts' outputs
// and reports joined into those of one run over the whole input (--merge).

#include <cstdint>
#include <vector>
#include <wx/string.h>

#include "ExtractionSettings.h"

namespace salvora {

/// Reads "START-END" (byte offsets, each optionally followed by K, M, G or T,
/// multiples of 1024) into part; false with the reason in problem.
bool ParsePartRange(const wxString& text, InputPart& part, wxString& problem);

/// "START-END" in bytes, as reports name a part.
wxString PartRangeText(const InputPart& part);

/// The name of a part's output: the output base, "at0x", the header's offset
/// as 16 lower-case hexadecimal digits, ".jpg".
wxString PartOutputName(const wxString& outputBase, int64_t headerOffset);

/// Why these settings cannot be carved in parts (each depends on the headers
/// before the part); empty when they can.
wxString PartRefusal(const ExtractionSettings& settings);

/// Logs an error and returns false when the part does not lie inside an
/// input of this length.
bool PartFitsInput(const InputPart& part, int64_t inputLength);

/// What a merge did or would do.
struct MergeOutcome {
    bool done = false;      ///< the outputs carry one run's numbers and its report is written
    wxString summary;       ///< the run's summary, as one run over the whole input gives it
    wxString reportPath;    ///< where the joined report went
};

/// Joins the parts' reports (one per part, any order) of a run whose output
/// path is outputPath: checks they come from the same input, settings and
/// version, cover the input once, ended, and that each part's outputs are
/// there; then renames the outputs to one run's numbers and writes that
/// run's report next to them (ReportNameFor(outputPath)). Refused with a
/// logged error, changing nothing, when any check fails. The renames are
/// listed first in a journal beside the outputs, so that a merge stopped
/// half way is finished by running it again. stopAfter (tests): stop after
/// so many renames, leaving the journal, as an interrupted merge does.
MergeOutcome MergeParts(const wxString& outputPath, const std::vector<wxString>& reportPaths,
                        int stopAfter = -1);

}  // namespace salvora
