#include "ImageExtractor.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "DateNames.h"
#include "DecodeCheck.h"
#include "FileMessages.h"
#include "FragmentSearch.h"
#include "ImageTrace.h"
#include "ImageWalk.h"
#include "MakerTrailer.h"
#include "OutputFile.h"
#include "PartRun.h"
#include "RunContext.h"
#include "ReportWriter.h"
#include "SegmentedReader.h"

namespace salvora {

namespace {

// Under complete-only (and with filters that judge a walked image) an image
// is judged in memory up to this size; a larger one is written out as it is
// walked and judged from its file.
constexpr size_t kHoldLimit = 64u << 20;

// The pieces a rejoined image is read from, in the order of the image.
class ListedPieces : public PieceSource {
public:
    explicit ListedPieces(std::vector<FragmentPiece> list) : pieces(std::move(list)) {}
    bool NextPiece(int64_t& offset, uint64_t& length) override
    {
        if (next >= pieces.size())
            return false;
        offset = pieces[next].offset;
        length = pieces[next].length;
        ++next;
        return true;
    }
    const std::vector<FragmentPiece>& All() const { return pieces; }

private:
    std::vector<FragmentPiece> pieces;
    size_t next = 0;
};

// The whole run's search for pieces decodes at most this much beyond one
// decode of each image: eight times the input and 4 GiB.
uint64_t RunFragmentBound(int64_t inputLength)
{
    return 8 * static_cast<uint64_t>(std::max<int64_t>(inputLength, 0)) + (uint64_t(4) << 30);
}

// One image on its road: walk -> verdict -> keep or not -> write -> record.
// Each stage is one function below; a later stage sees what the earlier
// ones found in the record.
struct ImageJob {
    RunContext& context;
    SegmentedReader reader;
    OutputFile out;
    ImageRecord record;
    std::unique_ptr<ImageTrace> trace;  // when the run keeps a report or filters
    std::optional<uint64_t> digestTicket;  // the digests owed to the record
    const PieceImage* pieces = nullptr;  // the image lies in these pieces (a database value)
    std::unique_ptr<ListedPieces> fragments;  // the image was rejoined from these pieces
    bool intact = false;                      // it decodes to its end where it lies
};

const ExtractionSettings& Settings(const ImageJob& job)
{
    return job.context.settings;
}

// Filters that judge an image once it has been walked: it is held in memory
// until they have spoken, so a rejected image never reaches the disk.
bool FiltersJudge(const ExtractionSettings& s)
{
    return s.completeOnly || s.minSize != 0 || s.maxSize != 0 || s.minWidth != 0 || s.minHeight != 0 ||
           s.dropJunk || s.skipDuplicates;
}

// An image that takes its name only once walked (filters, names by date)
// goes to the run's scratch file first.
bool JudgedAfterWalk(const ExtractionSettings& s)
{
    return FiltersJudge(s) || s.byDate != ByDate::Off;
}

// The search found this header in bytes it read earlier. If the input no
// longer reaches it (another process cut the file short), the input ends
// before this image: no number is taken and no file made.
bool ReachHeader(ImageJob& job)
{
    job.reader.UseBuffer(job.context.readBuffer);
    if (job.pieces) {
        job.reader.Fill(job.context.input, job.pieces->pieces);
        job.record.headerMarker = job.pieces->marker;
        job.record.database = true;
        job.record.deletedSpace = job.pieces->deleted;
        job.record.databasePage = job.pieces->page;
    } else {
        job.reader.Fill(job.context.input, job.record.headerOffset);
    }
    const uint8_t* first;
    size_t firstLength;
    if (!job.reader.NextSpan(first, firstLength))
        return false;
    if (firstLength >= 4 && !job.pieces)
        job.record.headerMarker = first[3];
    job.reader.Unget(firstLength);
    return true;
}

// The cluster size the search for pieces works on: the one given, that of
// the file system the header lies in, or the largest most headers found so
// far sit on (said in the log when it changes).
uint32_t ClusterFor(RunContext& context, int64_t offset)
{
    if (context.settings.clusterSize != 0)
        return context.settings.clusterSize;
    // Inside a file system the run knows, its own clusters.
    if (context.volumes)
        for (const Volume& v : context.volumes->Layout().volumes)
            if (v.fsKnown && offset >= v.fsStart && offset < v.fsStart + v.fsLength && v.clusterSize >= 512 &&
                v.clusterSize <= (1u << 20) && (v.clusterSize & (v.clusterSize - 1)) == 0)
                return v.clusterSize;
    const uint32_t cluster = ClusterOfHeaders(context.headerOffsets);
    if (cluster != context.clusterSaid) {
        context.clusterSaid = cluster;
        const size_t found = context.headerOffsets.size();
        wxLogMessage("Rejoining pieces on clusters of %u bytes, as found from the offsets of the first %zu image %s.",
                     cluster, found, found == 1 ? "header" : "headers");
    }
    return cluster;
}

// With rejoining on: searches the pieces of the image before it is walked.
// A rejoined image is walked over its pieces; one whose next piece was not
// found is walked as it lies, its record saying why.
void SearchPieces(ImageJob& job)
{
    RunContext& context = job.context;
    const ExtractionSettings& s = Settings(job);
    if (!s.fragments || job.pieces || s.segmented)
        return;
    if (s.clusterSize == 0 && context.headerOffsets.size() < kClusterHeaders)
        context.headerOffsets.push_back(job.record.headerOffset);
    if (context.fragmentBoundReached) {
        job.record.fragmentNote = "not searched for pieces: the run's bound for the search was reached";
        return;
    }
    FragmentBounds bounds;
    bounds.cluster = ClusterFor(context, job.record.headerOffset);
    bounds.forwardClusters = s.reachClusters;
    bounds.forwardBytes = s.reachBytes;
    bounds.maxCandidates = s.fragmentTries;
    bounds.maxDecodedBytes = s.fragmentBytes;
    const FragmentResult found = FindFragments(context.input, context.counters.inputLength, job.record.headerOffset,
                                               bounds, context.claimed);
    context.fragmentDecoded += found.bytesDecoded;
    if (context.fragmentDecoded > RunFragmentBound(context.counters.inputLength)) {
        context.fragmentBoundReached = true;
        wxLogMessage("The search for images stored in pieces stops here: it decoded %llu bytes in this run, its "
                     "bound. Later images are written as they lie.",
                     static_cast<unsigned long long>(context.fragmentDecoded));
    }
    job.record.cluster = bounds.cluster;
    switch (found.kind) {
    case FragmentResult::Kind::rejoined:
        job.record.rejoinedPieces = static_cast<int>(found.pieces.size());
        job.record.fragmentNote = wxString::Format("rejoined from %zu pieces", found.pieces.size());
        job.fragments = std::make_unique<ListedPieces>(found.pieces);
        break;
    case FragmentResult::Kind::notFound:
        job.record.fragmentNote = "not rejoined: " + wxString::FromUTF8(found.why);
        break;
    case FragmentResult::Kind::intact:
        job.intact = true;
        job.record.cluster = 0;
        job.record.fragmentNote = kWholeWhereItLies;
        break;
    case FragmentResult::Kind::notJudged:
        job.record.cluster = 0;
        break;
    }
}

// What a later search for pieces must leave alone: the pieces of a
// rejoined image, and an image that decodes to its end where it lies.
void ClaimPieces(ImageJob& job)
{
    RunContext& context = job.context;
    if (job.fragments && job.record.complete) {
        for (const FragmentPiece& piece : job.fragments->All())
            context.claimed.Claim(piece.offset, piece.length);
        if (job.record.fate == ImageFate::Kept)
            ++context.counters.rejoined;
    } else if (job.intact && job.record.complete) {
        context.claimed.Claim(job.record.headerOffset, job.record.length);
    }
}

// The kept image this header lies inside (an EXIF thumbnail, a preview), or
// 0. Embedded images live in the segments before the image data; a header in
// the data itself is the next image that a cut-off one ran into, not a part
// of it.
int ParentOf(const RunContext& context, int64_t offset)
{
    for (const KeptImage& kept : context.keptImages)
        for (const ByteRun& run : kept.runs)
            if (offset > kept.headerOffset && offset >= run.inputOffset &&
                offset < run.inputOffset + static_cast<int64_t>(run.length) &&
                run.outputOffset + static_cast<uint64_t>(offset - run.inputOffset) < kept.headerBytes)
                return kept.number;
    return 0;
}

// The kept whole file whose later image starts at this header, or inside
// whose maker's trailer the header lies (inTrailer then true); 0 for none.
int WholeFileOf(const RunContext& context, int64_t offset, bool& inTrailer)
{
    return WholeFileOf(context.wholeFiles, offset, inTrailer);
}

// Why the run stops at this image, when nothing said so before.
void StopsRun(ImageJob& job, RunStop why)
{
    if (job.context.counters.stop == RunStop::None)
        job.context.counters.stop = why;
}

// The name of an image written apart: the same name in the embedded/
// sub-folder beside the outputs, which is made when first needed.
bool ApartName(ImageJob& job)
{
    wxFileName name(job.record.name);
    name.AppendDir("embedded");
    const wxString folder = name.GetPath();
    if (!wxFileName::DirExists(folder) && !wxFileName::Mkdir(folder, wxS_DIR_DEFAULT)) {
        wxLogError("Error - Failed to create folder:\n%s", folder);
        StopsRun(job, RunStop::OutputFolder);
        return false;
    }
    job.record.name = name.GetFullPath();
    job.record.apart = true;
    return true;
}

// The image's number goes back: the next image takes it again.
void ReturnNumber(ImageJob& job)
{
    --job.context.counters.filesExtracted;
    job.context.lastNumber = job.record.number - 1;
    job.record.number = 0;
}

// The output name could not be opened (or given to a kept image): logged,
// and the reason recorded. Something other than a regular file standing
// there is neither followed nor opened.
void RefusedOutput(ImageJob& job, const wxString& name)
{
    const wxString& what = job.out.NotRegular();
    StopsRun(job, what.empty() && !wxFileName::DirExists(wxFileName(name).GetPath()) ? RunStop::OutputFolder
                                                                                   : RunStop::OutputName);
    if (what.empty()) {
        OpenFailedMessage(name);
        job.record.reason = "output could not be opened";
    } else {
        wxLogError("Error - The output name is %s, not a regular file, and will not be written:\n%s", what, name);
        job.record.reason = "output name is " + what;
    }
}

// Why the output's first failed write failed, in a few words.
wxString WriteErrorText(const ImageJob& job)
{
    return job.out.WriteError() != 0 ? wxString(std::strerror(job.out.WriteError())) : wxString("write failed");
}

// Writing a numbered output failed part way: the file stays with what
// reached the disk, and both the log and the record say it is cut short.
void CutShort(ImageJob& job)
{
    const wxString why(std::strerror(job.out.WriteError()));
    wxLogError("Error Writing to File:\n%s\nThe file stays cut short at %llu of %llu bytes (%s).", job.record.name,
               static_cast<unsigned long long>(job.out.BytesOnDisk()),
               static_cast<unsigned long long>(job.out.BytesWritten()), why);
    job.record.reason = wxString::Format("cut short at %llu of %llu bytes: %s",
                                         static_cast<unsigned long long>(job.out.BytesOnDisk()),
                                         static_cast<unsigned long long>(job.out.BytesWritten()), why);
}

// Scanning an earlier run's outputs again into the same names meets the
// input among them: that number is passed over (said once, in the log) and
// the image goes on under the next. False when the embedded/ folder for an
// image written apart cannot be made.
bool TakeNumber(ImageJob& job, bool apart)
{
    RunContext& context = job.context;
    for (int number = context.lastNumber + 1;; ++number) {
        job.record.number = number;
        job.record.name = Settings(job).part.active ? PartOutputName(context.outputBase, job.record.headerOffset)
                                                    : OutputName(context.outputBase, number);
        if (apart) {
            if (Settings(job).reportOnly) {
                job.record.name = wxFileName(job.record.name).GetPath() + "/embedded/" +
                                  wxFileName(job.record.name).GetFullName();
                job.record.apart = true;
            } else if (!ApartName(job)) {
                job.record.reason = "embedded/ folder could not be made";
                return false;
            }
        }
        context.lastNumber = number;
        // Opening the input itself (or any segment of it) for writing would
        // truncate the evidence while it is being read.
        if (!context.IsInputFile(IdentityOfPath(job.record.name)))
            return true;
        wxLogError("Error - The output file is the input file and will not be overwritten; its number is "
                   "skipped:\n%s",
                   job.record.name);
    }
}

// Takes the next number and opens its file. A number whose file cannot be
// made is given back, so the summary counts only files that exist.
bool OpenOutput(ImageJob& job, bool apart)
{
    ++job.context.counters.filesExtracted;
    if (!TakeNumber(job, apart)) {
        ReturnNumber(job);
        job.record.fate = ImageFate::NotWritten;
        return false;
    }

    if (Settings(job).reportOnly) {
        // Nothing is written under the number. An image too large to judge
        // in memory goes to a scratch file that is removed once judged.
        job.record.wouldBeName = true;
        if (JudgedAfterWalk(Settings(job)))
            job.out.CreateLazy(job.context.scratchName);
        else
            job.out.CreateNull();
        return true;
    }
    if (JudgedAfterWalk(Settings(job))) {
        // Nothing is done at the number's name before the image is kept: a
        // rejected one must not touch a file of an earlier run there.
        job.out.CreateLazy(job.context.scratchName);
        return true;
    }
    if (job.out.Create(job.record.name))
        return true;
    RefusedOutput(job, job.record.name);
    ReturnNumber(job);
    job.record.fate = ImageFate::NotWritten;
    return false;
}

// Walk: copies the image into the output (held in memory while it is still
// to be judged, up to the bound), no further than the maximum size.
void Walk(ImageJob& job)
{
    const ExtractionSettings& s = Settings(job);
    if (FiltersJudge(s))
        job.out.HoldInMemory(kHoldLimit);
    // Under complete-only, with nothing that needs a rejected image's bytes
    // (no report, no filter), a walk that meets the last cut-off walk ends
    // as that one did: cut off, at its end. Headers nested in a cut-off
    // image then cost a few markers each instead of a walk to the same end.
    RunContext& context = job.context;
    const bool remember = s.completeOnly && !job.trace && !s.segmented && !job.pieces;
    WalkMemory memory;
    if (remember && !context.cutOffMarks.empty())
        memory.known = &context.cutOffMarks;
    // Junk is dropped by structure: a cut-off photo ends where the next image
    // begins instead of taking that image along.
    WholeFile whole;
    const WalkLimits limits{s.maxSize, s.dropJunk, s.wholeFiles ? &whole : nullptr};
    job.record.complete = WalkImage(job.reader, job.out, job.trace.get(), limits, &job.record.stoppedAtMax,
                                    remember ? &memory : nullptr);
    if (!whole.parts.empty()) {
        job.record.wholeNote = wxString::FromUTF8(whole.added);
        if (!whole.problem.empty())
            job.record.wholeNote += "; " + wxString::FromUTF8(whole.problem);
        job.record.parts = std::move(whole.parts);
    } else if (!whole.problem.empty()) {
        job.record.wholeNote = wxString::FromUTF8(whole.problem) + ": the output ends with the main image";
    }
    job.record.length = job.out.BytesWritten();
    if (memory.converged) {
        job.record.length = static_cast<uint64_t>(context.cutOffEnd - job.record.headerOffset);
    } else if (remember && !job.record.complete) {
        context.cutOffMarks = std::move(memory.marks);
        context.cutOffEnd = job.record.headerOffset + static_cast<int64_t>(job.record.length);
    }
    if (job.pieces) {
        // Only a chain that broke before the walk ended matters: the image
        // is then cut off where its pieces ran out.
        if (!job.record.complete && job.pieces->broken && !job.pieces->broken->empty())
            job.record.databaseNote = "its chain breaks: " + *job.pieces->broken;
        if (!job.pieces->note.empty())
            job.record.databaseNote = job.pieces->note;
    }
}

// The filters, from what the walk found; empty when the image passes.
wxString FilterReason(ImageJob& job)
{
    const ExtractionSettings& s = Settings(job);
    ImageRecord& r = job.record;
    if (r.stoppedAtMax)
        return "reached the maximum size without its end";
    if (s.minSize != 0 && r.length < s.minSize)
        return "shorter than the minimum size";
    if ((s.minWidth != 0 || s.minHeight != 0 || s.dropJunk) && job.trace) {
        const ImageFacts& facts = job.trace->Facts();
        if (s.dropJunk && !StructureLooksLikeAPhoto(facts))
            return "no frame and scan header that agree before the image data";
        if (s.minWidth != 0 || s.minHeight != 0) {
            if (!facts.hasFrame)
                return "no frame header";
            if (facts.width < s.minWidth || facts.height < s.minHeight)
                return wxString::Format("frame of %ux%u is smaller than %ux%u", facts.width, facts.height,
                                        s.minWidth, s.minHeight);
        }
    }
    // An image without its digest (the hash library failed) is no one's duplicate.
    if (s.skipDuplicates && job.trace && !job.trace->Sha256().empty()) {
        const auto same = job.context.keptHashes.find(job.trace->Sha256().ToStdString());
        if (same != job.context.keptHashes.end()) {
            r.duplicateOf = same->second;
            return wxString::Format("duplicate of image %d", same->second);
        }
    }
    return wxString();
}

// Verdict: under complete-only, a complete image still in memory is decoded
// now; one that spilled to its file is decoded once written. An image a
// filter has already rejected is not decoded.
void Judge(ImageJob& job)
{
    if (!Settings(job).completeOnly || !job.record.complete || !job.out.AllInMemory() ||
        !job.record.reason.empty())
        return;
    job.record.decodes = JudgeImage(job.out.Data(), job.out.Size());
}

// Why complete-only does not keep an image of this verdict; empty when it does.
wxString VerdictReason(DecodeVerdict verdict)
{
    if (verdict == DecodeVerdict::DoesNotDecode)
        return "does not decode";
    if (verdict == DecodeVerdict::OverBudget)
        return "the decode check would cost more than its budget";
    return wxString();
}

// Keep or not, from what is known before the image is written.
bool Keep(ImageJob& job)
{
    if (!job.record.reason.empty())
        return false;  // a filter spoke
    if (!Settings(job).completeOnly)
        return true;
    if (!job.record.complete) {
        job.record.reason = "cut off";
        return false;
    }
    job.record.reason = VerdictReason(job.record.decodes);
    return job.record.reason.empty();
}

// Gives the image's number back: it was not kept.
void GiveNumberBack(ImageJob& job, bool filtered)
{
    ReturnNumber(job);
    if (filtered)
        ++job.context.counters.filtered;
    job.record.fate = ImageFate::Rejected;
}

// The decode check of a complete image from its scratch file. A file that
// cannot be read back gives no verdict: that is an error of the run, said,
// and the image is kept unjudged, the record saying why.
DecodeVerdict JudgeScratch(ImageJob& job)
{
    wxString problem;
    const DecodeVerdict verdict = JudgeImageFile(job.context.scratchName, &problem);
    if (verdict == DecodeVerdict::NotChecked) {
        wxLogError("Error - The decode check cannot read the image back from its scratch file (%s); the image "
                   "is kept without a verdict:\n%s",
                   problem, job.record.name);
        job.record.reason = "unjudged: its scratch file could not be read back (" + problem + ")";
    }
    return verdict;
}

// Write for a run that writes no images: the kept image is counted as it
// would be; one too large to judge in memory is judged from the scratch file.
bool WriteNothing(ImageJob& job, bool judgedInMemory)
{
    ExtractionCounters& counters = job.context.counters;
    if (!job.out.Finish()) {
        FileWriteErrorMessage(job.context.scratchName);
        job.record.reason = "its scratch file could not be written: " + WriteErrorText(job);
        job.out.Discard();
        job.record.fate = ImageFate::WriteFailed;
        return false;
    }
    job.record.fate = ImageFate::Kept;
    if (job.record.complete)
        ++counters.completeFiles;
    if (job.record.complete && Settings(job).completeOnly && !judgedInMemory) {
        job.record.decodes = JudgeScratch(job);
        if (job.record.decodes != DecodeVerdict::Decodes && job.record.decodes != DecodeVerdict::NotChecked) {
            --counters.completeFiles;
            GiveNumberBack(job, false);
            job.record.reason = VerdictReason(job.record.decodes);
        }
    }
    job.out.Discard();
    return true;
}

// A judged image that failed to reach its number leaves nothing behind: its
// scratch file goes and its number is given back.
void DropFailed(ImageJob& job, ImageFate fate)
{
    job.out.Discard();
    ReturnNumber(job);
    job.record.fate = fate;
}

// The scratch file of a judged image could not be made or written.
void ScratchFailed(ImageJob& job)
{
    if (!job.out.Made()) {
        RefusedOutput(job, job.context.scratchName);
    } else {
        FileWriteErrorMessage(job.record.name);
        job.record.reason = "write failed (" + WriteErrorText(job) + "); nothing kept";
    }
    DropFailed(job, ImageFate::WriteFailed);
}

// Under --by-date a kept image takes the name of the moment it was taken
// (in its day's or camera's folder), or keeps its number's name in
// undated/; never a name where a file stands already. False when no name
// could be made (the record says why).
bool PlaceByDate(ImageJob& job)
{
    const ExtractionSettings& s = Settings(job);
    const ImageFacts& facts = job.trace->Facts();
    const PhotoMoment moment =
        ReadPhotoMoment(facts.exifDateTimeOriginal, facts.exifSubSecTimeOriginal, facts.exifOffsetTimeOriginal);
    wxString folder = wxFileName(job.record.name).GetPath();
    wxString stem;
    if (moment.valid) {
        stem = MomentName(moment);
        if (s.byDate == ByDate::Day)
            folder += "/" + stem.Left(10);
        else if (s.byDate == ByDate::Camera)
            folder += "/" + CameraFolderName(facts.cameraModel);
    } else {
        folder += "/undated";
        stem = wxFileName(job.record.name).GetName();
    }
    wxString why;
    const wxString name = PlaceUnderName(job.out, folder, stem, job.context.dateSuffixes, why);
    if (name.empty()) {
        wxLogError("Error - The image could not be given its name (%s):\n%s", why, job.record.name);
        job.record.reason = "no name could be made: " + why;
        return false;
    }
    job.record.name = name;
    if (moment.valid) {
        const timespec when = MomentFileTime(moment);
        const timespec times[2] = {when, when};
        ::utimensat(AT_FDCWD, name.fn_str(), times, 0);
    }
    return true;
}

// Write for a judged image that is kept: it goes to the scratch file, is
// decoded there when it was too large to judge in memory, and only then
// takes its number's name (replacing an earlier run's file there, as a
// plain run overwrites it).
bool WriteJudged(ImageJob& job, bool judgedInMemory)
{
    ExtractionCounters& counters = job.context.counters;
    if (!job.out.FinishScratch()) {
        ScratchFailed(job);
        return false;
    }
    if (Settings(job).completeOnly && job.record.complete && !judgedInMemory) {
        job.record.decodes = JudgeScratch(job);
        if (job.record.decodes != DecodeVerdict::Decodes && job.record.decodes != DecodeVerdict::NotChecked) {
            job.out.Discard();
            GiveNumberBack(job, false);
            job.record.reason = VerdictReason(job.record.decodes);
            return true;
        }
    }
    if (Settings(job).byDate != ByDate::Off && !job.record.apart) {
        if (!PlaceByDate(job)) {
            StopsRun(job, RunStop::OutputName);
            DropFailed(job, ImageFate::NotWritten);
            return false;
        }
    } else if (!job.out.RenameTo(job.record.name)) {
        RefusedOutput(job, job.record.name);
        DropFailed(job, ImageFate::NotWritten);
        return false;
    }
    job.record.fate = ImageFate::Kept;
    if (job.record.complete)
        ++counters.completeFiles;
    return true;
}

// Write: a kept image goes to disk; a rejected one is dropped with its number.
// False when writing failed (the run stops).
bool Write(ImageJob& job, bool keep, bool filtered)
{
    ExtractionCounters& counters = job.context.counters;
    if (!keep) {
        // Rejected while still in memory (or incomplete): nothing more is written.
        job.out.Discard();
        GiveNumberBack(job, filtered);
        return true;
    }
    const bool judgedInMemory = job.out.AllInMemory();
    if (Settings(job).reportOnly)
        return WriteNothing(job, judgedInMemory);
    if (!JudgedAfterWalk(Settings(job))) {
        if (!job.out.Finish()) {
            CutShort(job);
            job.record.fate = ImageFate::WriteFailed;
            return false;
        }
        job.record.fate = ImageFate::Kept;
        if (job.record.complete)
            ++counters.completeFiles;
        return true;
    }
    return WriteJudged(job, judgedInMemory);
}

// What later images are judged against: a kept image may hold embedded ones
// in its segments before the image data (whole or cut off after them, those
// segments were read), and its bytes are what a duplicate would repeat.
void Remember(ImageJob& job)
{
    RunContext& context = job.context;
    if (job.record.fate == ImageFate::Kept && job.record.parts.size() > 1) {
        context.wholeFiles.push_back(KeptWholeFileOf(job.record));
        if (context.wholeFiles.size() > kRememberedParents)
            context.wholeFiles.pop_front();
    }
    if (job.record.fate != ImageFate::Kept || !job.trace)
        return;
    if (Settings(job).skipDuplicates && !job.trace->Sha256().empty())
        context.keptHashes.emplace(job.trace->Sha256().ToStdString(), job.record.number);
    if (Settings(job).embedded != EmbeddedImages::Keep && !job.record.apart) {
        ImageRecord runs;
        job.digestTicket = job.trace->Finish(runs);
        context.keptImages.push_back(KeptImage{job.record.number, job.record.headerOffset, runs.runs, runs.headerBytes});
        if (context.keptImages.size() > kRememberedParents)
            context.keptImages.pop_front();
        job.record.runs = std::move(runs.runs);
        job.record.sha256 = runs.sha256;
        job.record.md5 = runs.md5;
        job.record.sha1 = runs.sha1;
        job.record.facts = runs.facts;
        job.record.headerBytes = runs.headerBytes;
        job.trace.reset();
    }
}

// Record: the report and the hooks hear what became of the header, once
// its digests are made; meanwhile the run walks on.
void Record(ImageJob& job)
{
    if (job.trace)
        job.digestTicket = job.trace->Finish(job.record);
    job.context.pendingRecords.push_back(PendingRecord{std::move(job.record), job.digestTicket});
    PublishRecords(job.context, false);
}

}  // namespace

void PublishRecords(RunContext& context, bool wait)
{
    // Writing a record can log a message, which publishes what is owed
    // before it: that is this loop's work already.
    if (context.publishing)
        return;
    context.publishing = true;
    std::deque<PendingRecord>& pending = context.pendingRecords;
    while (!pending.empty()) {
        PendingRecord& next = pending.front();
        if (next.digests) {
            if (!wait && !context.digests->Ready(*next.digests))
                break;
            const ImageDigests digests = context.digests->Take(*next.digests);
            next.record.sha256 = wxString::FromAscii(digests.sha256.c_str());
            next.record.md5 = wxString::FromAscii(digests.md5.c_str());
            next.record.sha1 = wxString::FromAscii(digests.sha1.c_str());
        }
        ImageRecord record = std::move(next.record);
        pending.pop_front();
        if (context.volumes && context.report)
            context.volumes->Place(record);
        if (context.report)
            context.report->Add(record);
        context.hooks.ImageDone(record);
    }
    context.publishing = false;
}

wxString OutputName(const wxString& outputBase, int number)
{
    return wxString::Format("%s%05i.jpg", outputBase, number);
}

int LastNumberOf(const RunContext& context, int files)
{
    // The numbers an earlier part of the run passed over are passed over
    // again: the names that are the input are still the input.
    int number = 0;
    for (int counted = 0; counted < files;)
        if (!context.IsInputFile(IdentityOfPath(OutputName(context.outputBase, ++number))))
            ++counted;
    return number;
}

ImageOutcome ExtractImage(RunContext& context, int64_t offset, const PieceImage* pieces)
{
    const ExtractionSettings& settings = context.settings;
    if (offset < 0) {
        wxLogError("Seek Error on input file:\n%s", settings.inputPath);
        if (context.counters.stop == RunStop::None)
            context.counters.stop = RunStop::ReadError;
        return ImageOutcome::StopRun;
    }
    ImageJob job{context, SegmentedReader::ForSettings(settings), OutputFile(context.outputBuffer), {}, {}, {}, pieces, {}, false};
    job.record.headerOffset = offset;
    if (context.report || settings.AnyFilter() || settings.byDate != ByDate::Off || settings.recordFacts) {
        // Hashes only for the report (those it lists) and for duplicates (SHA-256).
        if (!context.digests && (context.report || settings.skipDuplicates))
            context.digests = std::make_unique<DigestThread>(
                (context.report ? settings.reportHashes : 0u) | (settings.skipDuplicates ? unsigned(kHashSha256) : 0u));
        job.trace = std::make_unique<ImageTrace>(context.digests.get());
    }

    if (!ReachHeader(job))
        return ImageOutcome::InputEnded;

    // A later image of a file kept whole is that file's own: written apart
    // only when embedded images go apart.
    bool inTrailer = false;
    const int whole = settings.wholeFiles ? WholeFileOf(context, offset, inTrailer) : 0;
    if (whole != 0 && settings.embedded != EmbeddedImages::Apart) {
        job.record.embeddedIn = whole;
        job.record.reason = inTrailer ? wxString::Format("an image of the maker's trailer of file %d", whole)
                                      : wxString::Format("an image of the multi-picture file %d", whole);
        ++context.counters.filtered;
        job.trace.reset();
        Record(job);
        return ImageOutcome::Next;
    }
    const int parent =
        whole != 0 ? whole : settings.embedded == EmbeddedImages::Keep ? 0 : ParentOf(context, offset);
    if (parent != 0 && settings.embedded == EmbeddedImages::Skip) {
        // Found, counted, not extracted.
        job.record.embeddedIn = parent;
        job.record.reason = wxString::Format("embedded in image %d", parent);
        ++context.counters.filtered;
        job.trace.reset();
        Record(job);
        return ImageOutcome::Next;
    }
    job.record.embeddedIn = parent;
    // An image inside another is part of that one: only others are searched
    // for their pieces.
    if (parent == 0) {
        SearchPieces(job);
        if (job.fragments)
            job.reader.Fill(context.input, *job.fragments);
    }

    if (!OpenOutput(job, parent != 0)) {
        Record(job);
        return ImageOutcome::StopRun;
    }
    context.hooks.ImageStarted(offset, job.record.name);
    Walk(job);
    if (job.out.Failed()) {
        if (settings.reportOnly) {
            job.out.Finish();
            FileWriteErrorMessage(context.scratchName);
            job.record.reason = "its scratch file could not be written: " + WriteErrorText(job);
            job.record.fate = ImageFate::WriteFailed;
        } else if (JudgedAfterWalk(settings)) {
            // Too large to hold, it spilled to its scratch file and the disk
            // filled up: nothing unjudged is left behind.
            ScratchFailed(job);
        } else {
            job.out.Finish();
            CutShort(job);
            job.record.fate = ImageFate::WriteFailed;
        }
        StopsRun(job, RunStop::WriteError);
        Record(job);
        return ImageOutcome::StopRun;
    }
    job.record.reason = FilterReason(job);
    const bool filtered = !job.record.reason.empty();
    Judge(job);
    const bool written = Write(job, Keep(job), filtered);
    if (!written)
        StopsRun(job, RunStop::WriteError);
    ClaimPieces(job);
    Remember(job);
    Record(job);
    return written ? ImageOutcome::Next : ImageOutcome::StopRun;
}

}  // namespace salvora
