#pragma once
// A run over the input in chunks on several threads (--threads), with one
// writer: the calling thread gives the outputs their numbers and writes the
// report, chunk after chunk in the order of the input, so that files, names,
// numbers, records and summary are those of the run on one thread.

#include <cstdint>
#include <wx/string.h>

#include "ExtractionSettings.h"
#include "InputOpener.h"
#include "RunHooks.h"

namespace salvora {

class ReportWriter;

/// The threads a run of these settings over this input uses: settings.threads
/// (0: one per core) when its images can be carved apart, else 1; says why
/// once (to the hooks' OneThreadOnly, else in the log) when more were asked
/// for and it cannot.
int ThreadsFor(const ExtractionSettings& settings, const OpenedInput& input, bool volumesKnown = false,
               RunHooks* hooks = nullptr);

/// The size of the chunks a threaded run hands out: an eighth of the input
/// per thread, within 64 KiB and 4 MiB (64 MiB for a run taking files whole).
int64_t ChunkSizeFor(int64_t inputLength, int threads, bool wholeFiles = false);

/// The run of RunExtractionOn, on threads: each chunk is carved as a part
/// (outputs named after their offsets) and published in order.
wxString RunThreaded(OpenedInput& input, const ExtractionSettings& settings, ExtractionCounters& counters,
                     const wxString& outputBase, RunHooks& hooks, ReportWriter* report, int threads);

}  // namespace salvora
