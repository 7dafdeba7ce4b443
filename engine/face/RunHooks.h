#pragma once
// How a program watches and steers a run: the engine calls these, each program
// supplies its own (dots on a console, a progress dialog on the desktop).

#include <cstdint>
#include <wx/string.h>

#include "ImageRecord.h"
#include "InputOpener.h"

namespace salvora {

class RunHooks {
public:
    virtual ~RunHooks() = default;

    /// Called before each header search, once per 4092-byte step inside the
    /// search and before each extraction, with the current input position.
    virtual void ReportProgress(int64_t position) = 0;

    /// Asked before each search, before each extraction and after each full
    /// block searched without a header; true ends the run at that point.
    virtual bool IsCancelled() { return false; }

    /// Called once for every header handed to the extraction, after its
    /// image's road has ended, with what became of it.
    virtual void ImageDone(const salvora::ImageRecord& record) { (void)record; }

    /// Called once an image's output file is open, before its bytes are
    /// walked, with the header's offset and the output name.
    virtual void ImageStarted(int64_t offset, const wxString& name)
    {
        (void)offset;
        (void)name;
    }

    /// Called once at the end of a run that opened its input, with what was
    /// read: the source files and the stretches that could not be read.
    virtual void InputFinished(const OpenedInput& input) { (void)input; }

    /// Called once before a run that was asked for more threads than its
    /// settings can be split over, with what keeps it on one thread (in the
    /// console program's words); true when the program says so itself, false
    /// to have the run log it.
    virtual bool OneThreadOnly(const wxString& why)
    {
        (void)why;
        return false;
    }
};

}  // namespace salvora
