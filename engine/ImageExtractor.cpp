#include "ImageExtractor.h"

#include <wx/filefn.h>
#include <wx/log.h>

#include "FileCommon.h"
#include "DecodeCheck.h"
#include "ImageWalk.h"
#include "OutputFile.h"
#include "RunContext.h"
#include "SegmentedReader.h"

namespace {
// Under complete-only an image is judged in memory up to this size; a larger
// one is written out as it is walked and judged from its file.
constexpr size_t kHoldLimit = 64u << 20;
}

wxString OutputName(const wxString& outputBase, int number)
{
    return wxString::Format("%s%05i.jpg", outputBase, number);
}

bool ExtractImage(RunContext& context, int64_t offset)
{
    const ExtractionSettings& settings = context.settings;
    ExtractionCounters& counters = context.counters;
    if (offset < 0) {
        wxLogError("Seek Error on input file:\n%s", settings.inputPath);
        return false;
    }

    // The search found this header in bytes it read earlier. If the input no
    // longer reaches it (another process cut the file short), the input ends
    // before this image: no file is made for it, and the run ends quietly.
    SegmentedReader reader = SegmentedReader::ForSettings(settings);
    reader.UseBuffer(context.readBuffer);
    reader.Fill(context.input, offset);
    const uint8_t* first;
    size_t firstLength;
    if (!reader.NextSpan(first, firstLength))
        return false;
    reader.Unget(firstLength);

    ++counters.filesExtracted;
    const wxString name = OutputName(context.outputBase, counters.filesExtracted);

    // Opening the input itself for writing would truncate the evidence while
    // it is being read.
    // In either case no file was written: the number is given back, so the
    // summary counts only files that exist.
    if (IdentityOfPath(name).SameFileAs(context.inputIdentity)) {
        wxLogError("Error - The output file is the input file and will not be overwritten:\n%s", name);
        --counters.filesExtracted;
        return false;
    }

    OutputFile out(context.outputBuffer);
    if (!out.Create(name)) {
        OpenFailedMessage(name);
        --counters.filesExtracted;
        return false;
    }
    if (settings.completeOnly)
        out.HoldInMemory(kHoldLimit);

    const bool complete = WalkImage(reader, out);

    if (out.Failed()) {
        out.Finish();
        FileWriteErrorMessage(name);
        return false;
    }

    if (settings.completeOnly && (!complete || (out.AllInMemory() && !ImageDecodes(out.Data(), out.Size())))) {
        // Rejected while still in memory (or incomplete): nothing more is written.
        out.Discard();
        --counters.filesExtracted;
        return true;
    }

    const bool judgedInMemory = out.AllInMemory();
    if (!out.Finish()) {
        FileWriteErrorMessage(name);
        return false;
    }
    if (!complete)
        return true;
    ++counters.completeFiles;
    if (settings.completeOnly && !judgedInMemory && !ImageFileDecodes(name)) {
        wxRemoveFile(name);
        --counters.filesExtracted;
        --counters.completeFiles;
    }
    return true;
}
