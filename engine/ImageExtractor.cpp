#include "ImageExtractor.h"

#include <wx/filefn.h>
#include <wx/log.h>

#include "DecodeCheck.h"
#include "FileCommon.h"
#include "ImageWalk.h"
#include "OutputFile.h"
#include "RunContext.h"
#include "SegmentedReader.h"

namespace salvora {

using salvora::DecodeVerdict;
using salvora::ImageFate;
using salvora::ImageRecord;

namespace {

// Under complete-only an image is judged in memory up to this size; a larger
// one is written out as it is walked and judged from its file.
constexpr size_t kHoldLimit = 64u << 20;

// One image on its road: walk -> verdict -> keep or not -> write -> record.
// Each stage is one function below; a later stage sees what the earlier
// ones found in the record.
struct ImageJob {
    RunContext& context;
    SegmentedReader reader;
    OutputFile out;
    ImageRecord record;
};

// The search found this header in bytes it read earlier. If the input no
// longer reaches it (another process cut the file short), the input ends
// before this image: no number is taken and no file made.
bool ReachHeader(ImageJob& job)
{
    job.reader.UseBuffer(job.context.readBuffer);
    job.reader.Fill(job.context.input, job.record.headerOffset);
    const uint8_t* first;
    size_t firstLength;
    if (!job.reader.NextSpan(first, firstLength))
        return false;
    job.reader.Unget(firstLength);
    return true;
}

// Takes the next number and opens its file. A number whose file cannot be
// made is given back, so the summary counts only files that exist.
bool OpenOutput(ImageJob& job)
{
    ExtractionCounters& counters = job.context.counters;
    ++counters.filesExtracted;
    job.record.number = counters.filesExtracted;
    job.record.name = OutputName(job.context.outputBase, counters.filesExtracted);

    // Opening the input itself (or any segment of it) for writing would
    // truncate the evidence while it is being read.
    if (job.context.IsInputFile(IdentityOfPath(job.record.name))) {
        wxLogError("Error - The output file is the input file and will not be overwritten:\n%s", job.record.name);
        job.record.reason = "output name is the input";
    } else if (!job.out.Create(job.record.name)) {
        OpenFailedMessage(job.record.name);
        job.record.reason = "output could not be opened";
    } else {
        return true;
    }
    --counters.filesExtracted;
    job.record.number = 0;
    job.record.fate = ImageFate::NotWritten;
    return false;
}

// Walk: copies the image into the output (held in memory under
// complete-only, up to the bound).
void Walk(ImageJob& job)
{
    if (job.context.settings.completeOnly)
        job.out.HoldInMemory(kHoldLimit);
    job.record.complete = WalkImage(job.reader, job.out);
    job.record.length = job.out.BytesWritten();
}

// Verdict: under complete-only, a complete image still in memory is decoded
// now; one that spilled to its file is decoded once written.
void Judge(ImageJob& job)
{
    if (!job.context.settings.completeOnly || !job.record.complete || !job.out.AllInMemory())
        return;
    job.record.decodes = ImageDecodes(job.out.Data(), job.out.Size()) ? DecodeVerdict::Decodes
                                                                       : DecodeVerdict::DoesNotDecode;
}

// Keep or not, from what is known before the image is written.
bool Keep(ImageJob& job)
{
    if (!job.context.settings.completeOnly)
        return true;
    if (!job.record.complete) {
        job.record.reason = "cut off";
        return false;
    }
    if (job.record.decodes == DecodeVerdict::DoesNotDecode) {
        job.record.reason = "does not decode";
        return false;
    }
    return true;
}

// Write: a kept image goes to disk; a rejected one is dropped with its number.
// False when writing failed (the run stops).
bool Write(ImageJob& job, bool keep)
{
    ExtractionCounters& counters = job.context.counters;
    if (!keep) {
        // Rejected while still in memory (or incomplete): nothing more is written.
        job.out.Discard();
        --counters.filesExtracted;
        job.record.number = 0;
        job.record.fate = ImageFate::Rejected;
        return true;
    }
    const bool judgedInMemory = job.out.AllInMemory();
    if (!job.out.Finish()) {
        FileWriteErrorMessage(job.record.name);
        job.record.fate = ImageFate::WriteFailed;
        return false;
    }
    job.record.fate = ImageFate::Kept;
    if (!job.record.complete)
        return true;
    ++counters.completeFiles;
    if (job.context.settings.completeOnly && !judgedInMemory) {
        if (ImageFileDecodes(job.record.name)) {
            job.record.decodes = DecodeVerdict::Decodes;
        } else {
            wxRemoveFile(job.record.name);
            --counters.filesExtracted;
            --counters.completeFiles;
            job.record.decodes = DecodeVerdict::DoesNotDecode;
            job.record.number = 0;
            job.record.fate = ImageFate::Rejected;
            job.record.reason = "does not decode";
        }
    }
    return true;
}

}  // namespace

wxString OutputName(const wxString& outputBase, int number)
{
    return wxString::Format("%s%05i.jpg", outputBase, number);
}

ImageOutcome ExtractImage(RunContext& context, int64_t offset)
{
    if (offset < 0) {
        wxLogError("Seek Error on input file:\n%s", context.settings.inputPath);
        return ImageOutcome::StopRun;
    }
    ImageJob job{context, SegmentedReader::ForSettings(context.settings), OutputFile(context.outputBuffer), {}};
    job.record.headerOffset = offset;

    if (!ReachHeader(job))
        return ImageOutcome::InputEnded;
    if (!OpenOutput(job)) {
        context.hooks.ImageDone(job.record);
        return ImageOutcome::StopRun;
    }
    Walk(job);
    if (job.out.Failed()) {
        job.out.Finish();
        FileWriteErrorMessage(job.record.name);
        job.record.fate = ImageFate::WriteFailed;
        context.hooks.ImageDone(job.record);
        return ImageOutcome::StopRun;
    }
    Judge(job);
    const bool written = Write(job, Keep(job));
    context.hooks.ImageDone(job.record);
    return written ? ImageOutcome::Next : ImageOutcome::StopRun;
}

}  // namespace salvora
