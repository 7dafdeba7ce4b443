#include "ExtractionRun.h"

#include <optional>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "FileCommon.h"
#include "FreeSpace.h"
#include "HeaderSearch.h"
#include "ImageExtractor.h"
#include "InputOpener.h"
#include "ReportLog.h"
#include "RunContext.h"
#include "RunReport.h"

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

// Starts the run's report, or goes on with the one of an interrupted run.
bool OpenReport(const ExtractionSettings& settings, const OpenedInput& input, const wxString& outputBase,
                RunReport& report)
{
    if (!CheckReportPath(settings.reportPath, settings.inputPath, outputBase))
        return false;
    if (settings.resume.active)
        return report.Reopen(settings.reportPath, settings.resume.reportLength, settings.resume.position);
    ReportSource source;
    source.path = settings.inputPath;
    source.length = input.length;
    source.isDevice = input.identity.isBlockDevice;
    source.files = input.sourceFiles;
    return report.Open(settings.reportPath, settings, source);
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
                         const wxString& outputBase, RunHooks& hooks, RunReport* report,
                         const std::vector<FileIdentity>& sourceIdentities, std::vector<MediaRange>* unreadable)
{
    RunContext context(input, settings, counters, outputBase, hooks, inputIdentity);
    context.input.SetLength(inputLength);
    context.sourceIdentities = sourceIdentities;
    context.report = report;
    if (settings.reportOnly)
        context.scratchName = wxString::Format("%s.salvora-%ld.tmp", outputBase, static_cast<long>(getpid()));
    counters.inputLength = inputLength;
    counters.cancelled = false;
    int64_t position = 0;
    if (settings.resume.active) {
        // Go on where the interrupted run stopped, numbering on from its tallies.
        position = settings.resume.position;
        counters.headersFound = settings.resume.headersFound;
        counters.filesExtracted = settings.resume.filesExtracted;
        counters.completeFiles = settings.resume.completeFiles;
    }
    // Where a later run would go on from: right after the last header handled.
    int64_t reached = position;
    while (position < inputLength) {
        reached = position;
        if (hooks.IsCancelled()) {
            counters.cancelled = true;
            break;
        }
        hooks.ReportProgress(position);
        SearchHeader(context, position);
        if (position < 0) {
            counters.cancelled = hooks.IsCancelled();
            if (!counters.cancelled)
                reached = inputLength;
            break;
        }
        if (hooks.IsCancelled()) {
            counters.cancelled = true;
            break;
        }
        hooks.ReportProgress(position);
        // Before anything of this image is written: a run never takes the
        // output disk's last reserve (a later run can resume from here).
        if (!EnoughFreeSpace(outputBase, settings.reserveBytes))
            break;
        ++counters.headersFound;
        if (!Skipped(settings, counters.headersFound) && ExtractImage(context, position) != ImageOutcome::Next)
            break;
        position += 1;  // resume right after this header: headers inside the image are found too
        reached = position;
    }
    if (position >= inputLength)
        reached = inputLength;
    counters.positionReached = reached;
    if (unreadable)
        *unreadable = context.input.UnreadableRanges();
    wxString summary = SummaryText(counters);
    // Scripts read the first three lines: the filter count comes after them.
    if (settings.AnyFilter())
        summary += wxString::Format("\nFiltered %i images.", counters.filtered);
    return summary;
}

wxString RunExtraction(const ExtractionSettings& settings, ExtractionCounters& counters,
                       const wxString& outputBase, RunHooks& hooks)
{
    counters.filesExtracted = counters.headersFound = counters.completeFiles = counters.filtered = 0;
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
    RunReport report;
    if (!settings.reportPath.empty() && !OpenReport(settings, input, outputBase, report))
        return wxString();
    wxString summary;
    {
        // With a report, the run's messages go into it as well.
        std::optional<ReportLog> log;
        if (report.IsOpen())
            log.emplace(report);
        summary = RunExtractionOn(*input.source, input.length, input.identity, settings, counters, outputBase,
                                  hooks, report.IsOpen() ? &report : nullptr, input.sourceIdentities,
                                  &input.unreadable);
        report.Unreadable(input.unreadable);
        hooks.InputFinished(input);
    }
    if (report.IsOpen())
        report.Close(counters, counters.cancelled ? "interrupted" : "ended", counters.positionReached);
    return summary;
}

}  // namespace salvora
