#pragma once
// The report's record of the settings that decide which images a run finds
// and how it numbers and judges them: a resumed run must have the same.

#include <wx/string.h>

#include "ExtractionSettings.h"

namespace salvora {

/// The settings element, and the database-mode marker after it in database
/// mode, each on a line of its own with the report's indentation.
wxString ReportSettingsElement(const ExtractionSettings& settings);

}  // namespace salvora
