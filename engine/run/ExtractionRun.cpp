#include "ExtractionRun.h"

#include <optional>
#include <unordered_set>
#include <unistd.h>
#include <wx/log.h>

#include "BeforeRun.h"
#include "FreeSpace.h"
#include "HeaderSearch.h"
#include "ImageExtractor.h"
#include "InputFingerprint.h"
#include "InputOpener.h"
#include "OutputDevice.h"
#include "PartRun.h"
#include "ReportLog.h"
#include "ReportPathCheck.h"
#include "ReportWriter.h"
#include "ResumeReader.h"
#include "RunContext.h"
#include "SqliteRun.h"
#include "ThreadedRun.h"
#include "VolumeMap.h"

namespace salvora {

namespace {

// Starts the run's report, or goes on with the one of an interrupted run.
bool OpenReport(const ExtractionSettings& settings, const OpenedInput& input, const ScannedInput& scanned,
                const wxString& outputBase, const VolumeMap* volumes, ReportWriter& report)
{
    if (!CheckReportPath(settings.reportPath, scanned, outputBase, settings.embedded == EmbeddedImages::Apart))
        return false;
    if (settings.resume.active)
        return report.Reopen(settings.reportPath, settings);
    ReportSource source;
    source.path = settings.inputPath;
    source.length = input.length;
    source.isDevice = input.identity.isBlockDevice;
    source.files = input.sourceFiles;
    source.fingerprint = InputFingerprint(*input.source, input.length);
    if (volumes && volumes->Layout().AnythingKnown())
        source.volumes = &volumes->Layout();
    return report.Open(settings.reportPath, settings, source);
}

// A thread that carves chunk after chunk of a threaded run keeps the image
// buffers of its last run for the next one: a fresh buffer for every chunk is
// mostly page faults, and they cost more than the chunk's search.
class LentBuffers {
public:
    explicit LentBuffers(RunContext& context_) : context(context_) { Swap(); }
    ~LentBuffers() { Swap(); }
    LentBuffers(const LentBuffers&) = delete;
    LentBuffers& operator=(const LentBuffers&) = delete;

private:
    struct Spare {
        std::vector<uint8_t> read;
        std::vector<uint8_t> output;
    };
    void Swap()
    {
        context.readBuffer.swap(spare.read);
        context.outputBuffer.swap(spare.output);
    }
    RunContext& context;
    static thread_local Spare spare;
};
thread_local LentBuffers::Spare LentBuffers::spare;

}  // namespace

bool HeaderSkipped(const ExtractionSettings& settings, int32_t ordinal)
{
    return (settings.skipFirstHeader && ordinal == 1) ||
           (settings.skipEverySecondHeader && ordinal % 2 == 0);
}

RunTally TallyOf(const ExtractionCounters& counters)
{
    return RunTally{counters.headersFound, counters.filesExtracted, counters.completeFiles, counters.filtered};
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
                         const wxString& outputBase, RunHooks& hooks, ReportWriter* report,
                         const std::vector<FileIdentity>& sourceIdentities, std::vector<MediaRange>* unreadable,
                         const VolumeMap* volumes)
{
    RunContext context(input, settings, counters, outputBase, hooks, inputIdentity);
    const LentBuffers buffers(context);
    context.input.SetLength(inputLength);
    context.sourceIdentities = sourceIdentities;
    context.report = report;
    context.volumes = volumes;
    if (settings.unallocated && volumes)
        context.searchRanges = volumes->FreeSpace();
    context.scratchName = wxString::Format("%s.salvora-%ld.tmp", outputBase, static_cast<long>(getpid()));
    if (settings.part.active)  // parts carved at once by one process each have their own
        context.scratchName = wxString::Format("%s.salvora-%ld-%llx.tmp", outputBase, static_cast<long>(getpid()),
                                               static_cast<unsigned long long>(settings.part.start));
    counters.inputLength = inputLength;
    counters.cancelled = false;
    counters.stop = RunStop::None;
    if (report)
        report->BeforeMessages([&context] { PublishRecords(context, true); });
    int64_t position = 0;
    if (settings.resume.active) {
        // Go on where the interrupted run stopped, numbering on from its tallies.
        position = settings.resume.position;
        counters.headersFound = settings.resume.headersFound;
        counters.filesExtracted = settings.resume.filesExtracted;
        counters.completeFiles = settings.resume.completeFiles;
        counters.filtered = settings.resume.filtered;
        context.lastNumber = LastNumberOf(context, counters.filesExtracted);
    }
    // What the run before this part remembered of the images it kept: read
    // back from its report (a resumed run), or handed over by the writer of a
    // threaded run (a chunk carved again knowing the files before it).
    if (const ResumeMemory* memory = settings.resume.memory.get()) {
        for (const auto& [hash, number] : memory->keptHashes)
            context.keptHashes.emplace(hash, number);
        for (const ResumedParent& parent : memory->parents)
            context.keptImages.push_back(
                KeptImage{parent.number, parent.headerOffset, parent.runs, parent.headerBytes});
        for (const ByteRun& run : memory->claimed)
            context.claimed.Claim(run.inputOffset, run.length);
        if (settings.clusterSize == 0)
            context.headerOffsets = memory->headerOffsets;
        counters.rejoined = memory->rejoined;
        for (const ResumedWholeFile& file : memory->wholeFiles)
            context.wholeFiles.push_back(
                KeptWholeFile{file.number, file.partStarts, file.trailerStart, file.trailerLength});
    }
    // Database mode reads the database's values first; the search then
    // passes over the headers it handled, so each image is written once.
    std::unordered_set<int64_t> handled;
    DatabasePages database;
    if (settings.sqlite && ExtractFromDatabase(context, handled, database) != ImageOutcome::Next) {
        counters.positionReached = 0;
        counters.reachedTally = TallyOf(counters);
        PublishRecords(context, true);
        if (report)
            report->BeforeMessages(nullptr);
        if (unreadable)
            *unreadable = context.input.UnreadableRanges();
        return SummaryText(counters) +
               (settings.AnyFilter() ? wxString::Format("\nFiltered %i images.", counters.filtered) : wxString());
    }
    // A part carves the headers from its start up to its end.
    const int64_t searchEnd = settings.part.active ? settings.part.end : inputLength;
    if (settings.part.active) {
        position = settings.part.start;
        // The last block of a part's search reaches past its end: a window
        // that holds that block too reads a threaded run's chunk (at most the
        // window's size) in one read instead of two.
        context.window.Widen(kSearchBlock);
    }
    // Where a later run would go on from: right after the last header handled,
    // with the tallies it had there.
    int64_t reached = position;
    RunTally reachedTally = TallyOf(counters);
    while (position < searchEnd) {
        reached = position;
        if (hooks.IsCancelled()) {
            counters.cancelled = true;
            break;
        }
        hooks.ReportProgress(position);
        SearchHeader(context, position, searchEnd);
        if (position < 0) {
            counters.cancelled = hooks.IsCancelled();
            if (!counters.cancelled)
                reached = searchEnd;
            break;
        }
        if (hooks.IsCancelled()) {
            counters.cancelled = true;
            break;
        }
        if (!handled.empty() && handled.count(position) != 0) {
            position += 1;
            reached = position;
            reachedTally = TallyOf(counters);
            continue;
        }
        hooks.ReportProgress(position);
        // Before anything of this image is written: a run never takes the
        // output disk's last reserve (a later run can resume from here).
        if (!EnoughFreeSpace(outputBase, settings.reserveBytes)) {
            counters.stop = RunStop::Reserve;
            break;
        }
        ++counters.headersFound;
        if (!HeaderSkipped(settings, counters.headersFound)) {
            const ImageOutcome outcome = database.Holds(position)
                                             ? ExtractFoundOnDatabasePage(context, database, position)
                                             : ExtractImage(context, position);
            if (outcome != ImageOutcome::Next) {
                // A later run does this image again.
                if (outcome == ImageOutcome::InputEnded && counters.stop == RunStop::None)
                    counters.stop = RunStop::ReadError;
                break;
            }
        }
        position += 1;  // resume right after this header: headers inside the image are found too
        reached = position;
        reachedTally = TallyOf(counters);
    }
    if (position >= searchEnd) {
        reached = searchEnd;
        reachedTally = TallyOf(counters);
    }
    counters.positionReached = reached;
    counters.reachedTally = reachedTally;
    PublishRecords(context, true);
    if (report)
        report->BeforeMessages(nullptr);
    if (unreadable)
        *unreadable = context.input.UnreadableRanges();
    wxString summary = SummaryText(counters);
    // Scripts read the first three lines: the filter count comes after them.
    if (settings.AnyFilter() || (settings.wholeFiles && counters.filtered > 0))
        summary += wxString::Format("\nFiltered %i images.", counters.filtered);
    if (settings.fragments)
        summary += wxString::Format("\nRejoined %i images from pieces.", counters.rejoined);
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
    if (!PartFitsInput(settings.part, input.length))
        return wxString();
    // Writing onto what is being recovered (the device, a partition of it, a
    // file system inside the scanned image) would overwrite the very data
    // still to be read: refused before anything is written.
    const ScannedInput scanned = ScannedInputOf(input, settings.inputPath);
    if (!OutputFolderKeepsOffInput(outputBase, scanned))
        return wxString();
    // The partitions and file systems, where the run asks where its images
    // lay, looks only in free space, or rejoins pieces on their clusters.
    std::optional<VolumeMap> volumes;
    if (settings.unallocated || !settings.reportPath.empty() || settings.fragments) {
        volumes.emplace(*input.source, input.length, !settings.reportPath.empty(), true);
        if (settings.unallocated && !volumes->Layout().AnythingKnown())
            wxLogWarning("No partition table or file system is known in the input: all of it is searched.");
    }
    const int threads = ThreadsFor(settings, input, volumes && volumes->Layout().AnythingKnown(), &hooks);
    ReportWriter report;
    if (!settings.reportPath.empty() &&
        !OpenReport(settings, input, scanned, outputBase, volumes ? &*volumes : nullptr, report))
        return wxString();
    wxString summary;
    {
        // With a report, the run's messages go into it as well.
        std::optional<ReportLog> log;
        if (report.IsOpen())
            log.emplace(report);
        if (threads > 1)
            summary = RunThreaded(input, settings, counters, outputBase, hooks, report.IsOpen() ? &report : nullptr,
                                  threads);
        else
            summary = RunExtractionOn(*input.source, input.length, input.identity, settings, counters, outputBase,
                                      hooks, report.IsOpen() ? &report : nullptr, input.sourceIdentities,
                                      &input.unreadable, volumes ? &*volumes : nullptr);
        report.Unreadable(input.unreadable);
        hooks.InputFinished(input);
    }
    if (report.IsOpen())
        report.Close(RunEndOf(counters));
    return summary;
}

}  // namespace salvora
