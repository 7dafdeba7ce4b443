#include "ExtractionRun.h"

#include <optional>
#include <unordered_set>
#include <unistd.h>
#include <wx/log.h>

#include "FileCommon.h"
#include "FreeSpace.h"
#include "HeaderSearch.h"
#include "ImageExtractor.h"
#include "InputOpener.h"
#include "OutputDevice.h"
#include "ReportLog.h"
#include "RunContext.h"
#include "RunReport.h"
#include "SqliteRun.h"

namespace salvora {

namespace {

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

bool HeaderSkipped(const ExtractionSettings& settings, int32_t ordinal)
{
    return (settings.skipFirstHeader && ordinal == 1) ||
           (settings.skipEverySecondHeader && ordinal % 2 == 0);
}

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
    context.scratchName = wxString::Format("%s.salvora-%ld.tmp", outputBase, static_cast<long>(getpid()));
    counters.inputLength = inputLength;
    counters.cancelled = false;
    if (report)
        report->BeforeMessages([&context] { PublishRecords(context, true); });
    int64_t position = 0;
    if (settings.resume.active) {
        // Go on where the interrupted run stopped, numbering on from its tallies.
        position = settings.resume.position;
        counters.headersFound = settings.resume.headersFound;
        counters.filesExtracted = settings.resume.filesExtracted;
        counters.completeFiles = settings.resume.completeFiles;
        context.lastNumber = LastNumberOf(context, counters.filesExtracted);
    }
    // Database mode reads the database's values first; the search then
    // passes over the headers it handled, so each image is written once.
    std::unordered_set<int64_t> handled;
    DatabasePages database;
    if (settings.sqlite && ExtractFromDatabase(context, handled, database) != ImageOutcome::Next) {
        counters.positionReached = 0;
        PublishRecords(context, true);
        if (report)
            report->BeforeMessages(nullptr);
        if (unreadable)
            *unreadable = context.input.UnreadableRanges();
        return SummaryText(counters) +
               (settings.AnyFilter() ? wxString::Format("\nFiltered %i images.", counters.filtered) : wxString());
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
        if (!handled.empty() && handled.count(position) != 0) {
            position += 1;
            reached = position;
            continue;
        }
        hooks.ReportProgress(position);
        // Before anything of this image is written: a run never takes the
        // output disk's last reserve (a later run can resume from here).
        if (!EnoughFreeSpace(outputBase, settings.reserveBytes))
            break;
        ++counters.headersFound;
        if (!HeaderSkipped(settings, counters.headersFound) &&
            (database.Holds(position) ? ExtractFoundOnDatabasePage(context, database, position)
                                      : ExtractImage(context, position)) != ImageOutcome::Next)
            break;
        position += 1;  // resume right after this header: headers inside the image are found too
        reached = position;
    }
    if (position >= inputLength)
        reached = inputLength;
    counters.positionReached = reached;
    PublishRecords(context, true);
    if (report)
        report->BeforeMessages(nullptr);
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
    // Writing onto what is being recovered (the device, a partition of it, a
    // file system inside the scanned image) would overwrite the very data
    // still to be read: refused before anything is written.
    ScannedInput scanned;
    scanned.identities = input.sourceIdentities;
    scanned.identities.push_back(input.identity);
    scanned.paths = input.sourceFiles;
    scanned.paths.push_back(settings.inputPath);
    if (!OutputFolderKeepsOffInput(outputBase, scanned))
        return wxString();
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
