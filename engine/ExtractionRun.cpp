#include "ExtractionRun.h"

#include <wx/filename.h>
#include <wx/log.h>

#include "FileCommon.h"
#include "HeaderSearch.h"
#include "ImageExtractor.h"
#include "InputOpener.h"
#include "RunContext.h"

namespace salvora {

namespace {

// A header the user asked to pass over: the first one found, and every
// second one (the 2nd, 4th, ...). Skipped headers still count as found.
bool Skipped(const ExtractionSettings& settings, int32_t ordinal)
{
    return (settings.skipFirstHeader && ordinal == 1) ||
           (settings.skipEverySecondHeader && ordinal % 2 == 0);
}

// Writing the output onto the very device being recovered would overwrite
// the data still to be read.
bool OutputOnScannedDevice(const FileIdentity& input, const wxString& outputBase)
{
    if (!input.isBlockDevice)
        return false;
    const FileIdentity folder = IdentityOfPath(wxFileName(outputBase).GetPath(wxPATH_GET_VOLUME));
    return folder.known && folder.device == input.blockDeviceId;
}

}  // namespace

wxString SummaryText(const ExtractionCounters& counters)
{
    return wxString::Format("Found %i Headers.\nExtracted %i files.\nFound %i complete image files.",
                            counters.headersFound, counters.filesExtracted, counters.completeFiles);
}

bool CheckSegmentSettings(const ExtractionSettings& settings)
{
    if (!settings.segmented || (settings.segmentSize > settings.gapSize &&
                                settings.segmentSize - settings.gapSize >= 2))
        return true;
    // One byte per segment with no gap, forwards, is plain reading.
    if (settings.segmentSize == 1 && settings.gapSize == 0 && !settings.reverseOrder)
        return true;
    if (settings.segmentSize <= settings.gapSize)
        wxLogError("Error - Segment size (%u) must be larger than gap size (%u).",
                   settings.segmentSize, settings.gapSize);
    else
        // With one usable byte per segment a header's FF D8 never comes out
        // together: every output would start with some other byte.
        wxLogError("Error - Segment size (%u) must be at least 2 larger than gap size (%u).",
                   settings.segmentSize, settings.gapSize);
    return false;
}

wxString RunExtractionOn(InputSource& input, int64_t inputLength, const FileIdentity& inputIdentity,
                         const ExtractionSettings& settings, ExtractionCounters& counters,
                         const wxString& outputBase, RunHooks& hooks,
                         const std::vector<FileIdentity>& sourceIdentities)
{
    RunContext context(input, settings, counters, outputBase, hooks, inputIdentity);
    context.sourceIdentities = sourceIdentities;
    counters.inputLength = inputLength;
    int64_t position = 0;
    while (position < inputLength) {
        if (hooks.IsCancelled())
            break;
        hooks.ReportProgress(position);
        SearchHeader(context, position);
        if (position < 0)
            break;
        if (hooks.IsCancelled())
            break;
        hooks.ReportProgress(position);
        ++counters.headersFound;
        if (!Skipped(settings, counters.headersFound) && ExtractImage(context, position) != ImageOutcome::Next)
            break;
        position += 1;  // resume right after this header: headers inside the image are found too
    }
    return SummaryText(counters);
}

wxString RunExtraction(const ExtractionSettings& settings, ExtractionCounters& counters,
                       const wxString& outputBase, RunHooks& hooks)
{
    counters.filesExtracted = counters.headersFound = counters.completeFiles = 0;
    OpenedInput input = OpenInput(settings.inputPath);
    if (!input.source)
        return wxString();
    if (!CheckSegmentSettings(settings))
        return wxString();
    if (OutputOnScannedDevice(input.identity, outputBase)) {
        wxLogError("Error - The output folder lies on the device being scanned; writing there "
                   "would overwrite the data being recovered:\n%s", outputBase);
        return wxString();
    }
    const wxString summary = RunExtractionOn(*input.source, input.length, input.identity, settings, counters,
                                             outputBase, hooks, input.sourceIdentities);
    input.unreadable = input.source->UnreadableRanges();
    hooks.InputFinished(input);
    return summary;
}

}  // namespace salvora
