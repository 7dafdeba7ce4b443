#pragma once
// Everything one run shares between its header search and its extractions.

#include <cstdint>
#include <vector>
#include <wx/string.h>

#include "ExtractionSettings.h"
#include "InputSource.h"
#include "RunHooks.h"
#include "ScanWindow.h"

struct RunContext {
    RunContext(InputSource& input, const ExtractionSettings& settings, ExtractionCounters& counters,
               const wxString& outputBase, RunHooks& hooks, const FileIdentity& inputIdentity)
        : input(input), settings(settings), counters(counters), outputBase(outputBase), hooks(hooks),
          inputIdentity(inputIdentity)
    {
    }

    InputSource& input;
    const ExtractionSettings& settings;
    ExtractionCounters& counters;
    wxString outputBase;      ///< output path without extension: names are "%s%05i.jpg"
    RunHooks& hooks;
    FileIdentity inputIdentity;  ///< the input itself is never opened for writing
    ScanWindow window;
    // Lent to each image in turn, so their pages are reused from image to image.
    std::vector<uint8_t> readBuffer;
    std::vector<uint8_t> outputBuffer;
};
