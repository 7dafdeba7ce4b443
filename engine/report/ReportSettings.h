#pragma once
// The report's record of the settings that decide which images a run finds
// and how it numbers and judges them: a resumed run must have the same.

#include <utility>
#include <vector>
#include <wx/string.h>

#include "ExtractionSettings.h"

namespace salvora {

/// The settings that decide a run's outcome, as the report's settings
/// element holds them (name, value), in order; the filters only when on.
std::vector<std::pair<wxString, wxString>> OutcomeSettings(const ExtractionSettings& settings);

/// The digests of these ReportHash bits as --hash names them, in the order
/// the report lists them: "sha256,sha1,md5" at most.
wxString ReportHashNames(unsigned hashes);

/// The settings element, and the database-mode marker after it in database
/// mode, each on a line of its own with the report's indentation.
wxString ReportSettingsElement(const ExtractionSettings& settings);

}  // namespace salvora
