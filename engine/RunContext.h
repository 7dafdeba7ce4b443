#pragma once
// Everything one run shares between its header search and its extractions.

#include <wx/string.h>

#include "ExtractionSettings.h"
#include "InputSource.h"
#include "RunHooks.h"
#include "ScanWindow.h"

struct RunContext {
    InputSource& input;
    const ExtractionSettings& settings;
    ExtractionCounters& counters;
    wxString outputBase;      ///< output path without extension: names are "%s%05i.jpg"
    RunHooks& hooks;
    FileIdentity inputIdentity;  ///< the input itself is never opened for writing
    ScanWindow window;
};
