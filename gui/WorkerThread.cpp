#include "WorkerThread.h"

#include <wx/event.h>
#include <wx/log.h>

#include "ExtractionRun.h"
#include "FilePaths.h"
#include "Identifiers.h"
#include "RunState.h"

namespace salvora {

int ProgressPercent(int64_t position, int64_t inputLength)
{
    if (inputLength <= 0)
        return 1;
    const double exact = static_cast<double>(position) / static_cast<double>(inputLength) * 100.0;
    // Compare as double first: converting an out-of-range double to int is undefined.
    if (exact >= 99.0)
        return 99;
    if (exact < 1.0)
        return 1;
    return static_cast<int>(exact);
}

wxString ProgressText(const ExtractionCounters& counters)
{
    return wxString::Format("Headers: %i,  Files: %i,  Complete files: %i.", counters.headersFound,
                            counters.filesExtracted, counters.completeFiles);
}

WorkerHooks::WorkerHooks(RunState& run_, wxThread* thread_, const ExtractionCounters& counters_)
    : run(run_), thread(thread_), counters(counters_)
{
}

void WorkerHooks::ReportProgress(int64_t position)
{
    run.SetPosition(position, counters.inputLength);
    const int percent = ProgressPercent(position, counters.inputLength);
    if (percent == sentPercent && counters.headersFound == sent.headersFound &&
        counters.filesExtracted == sent.filesExtracted && counters.completeFiles == sent.completeFiles)
        return;
    sentPercent = percent;
    sent = counters;
    run.SetStatus(ProgressText(counters), percent);
}

bool WorkerHooks::IsCancelled()
{
    // TestDestroy is true when the thread is being deleted (program shutdown).
    return run.IsCancelRequested() || (thread && thread->TestDestroy());
}

void WorkerHooks::ImageDone(const ImageRecord& record)
{
    run.AddRecord(record);
}

bool WorkerHooks::OneThreadOnly(const wxString& why)
{
    oneThreadReason = why;
    return true;
}

wxString OneThreadText(const wxString& why)
{
    // The settings of the window by their labels; the others (the console's
    // own switches, a report that names each image's partition) as the
    // console says them.
    static const struct {
        const char* console;
        const char* window;
    } kWords[] = {
        {"skipping headers by their count (-h1, -h2)", "Skip first header and Skip every second header"},
        {"--skip-duplicates", "Skip duplicates"},
        {"--embedded skip or apart", "Embedded images Skip or Separate folder"},
        {"--sqlite", "SQLite database"},
        {"--resume", "Going on with a cancelled run"},
        {"-F (--fragments)", "Rejoin images stored in pieces"},
        {"--unallocated", "Only free space"},
        {"--by-date", "File names by date taken"},
    };
    wxString words = why;
    for (const auto& entry : kWords)
        if (why == entry.console)
            words = entry.window;
    return "Threads: this run used one thread (" + words + " cannot be split over threads yet).";
}

namespace {

// The run's message buffer. The library flushes a thread's log target when it
// is replaced, and wxLogBuffer's flush shows the text (a message box from
// this thread) and empties it: here the text is taken by Entry instead.
// Messages are kept as they were written, without the time and level the
// library puts in front: they are shown to the user in a box, and the first
// one is the reason a failed run gives in its notice.
class PlainFormatter : public wxLogFormatter {
public:
    wxString Format(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) const override { return msg; }
};

class RunLogBuffer : public wxLogBuffer {
public:
    RunLogBuffer() { delete SetFormatter(new PlainFormatter); }
    void Flush() override {}
    wxString first;  ///< the first error logged: the run failed

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        // Warnings and notes (a file system read in part, the cluster size
        // the search for pieces found) go into the result text; only an
        // error makes the run a failure.
        if (first.empty() && level <= wxLOG_Error)
            first = msg;
        wxLogBuffer::DoLogRecord(level, msg, info);
    }
};

}  // namespace

WorkerThread::WorkerThread(wxEvtHandler* owner_, RunState& run_)
    : wxThread(wxTHREAD_DETACHED), owner(owner_), run(run_)
{
}

WorkerThread::~WorkerThread() = default;

wxThread::ExitCode WorkerThread::Entry()
{
    // Everything logged on this thread is collected here and becomes part of
    // the result text; nothing may open a message box from this thread.
    RunLogBuffer buffer;
    wxLog* const previousTarget = wxLog::SetThreadActiveTarget(&buffer);

    if (!settings.inputPath.empty() && !settings.outputPath.empty()) {
        outputBase = RemoveExtension(settings.outputPath);
        WorkerHooks hooks(run, this, counters);
        resultText = RunExtraction(settings, counters, outputBase, hooks);
        if (!resultText.empty() && !settings.reportPath.empty())
            resultText += "\nReport: " + settings.reportPath;
        if (!resultText.empty() && !hooks.oneThreadReason.empty())
            resultText += "\n" + OneThreadText(hooks.oneThreadReason);
    } else {
        wxLogError("Error - empty file name?");
    }

    wxLog::SetThreadActiveTarget(previousTarget);
    const wxString& logged = buffer.GetBuffer();
    if (!logged.empty())
        resultText = resultText.empty() ? "Extraction failed.\n\n" + logged : resultText + "\n\n" + logged;

    run.End(counters.cancelled, buffer.first);
    run.SetStatus(resultText, 100);
    wxThreadEvent* done = new wxThreadEvent(wxEVT_THREAD, ID_WORKER);
    done->SetInt(-1);
    wxQueueEvent(owner, done);
    // Last contact with the window: once this returns, the window may go.
    run.Finished();
    return static_cast<ExitCode>(0);
}

}  // namespace salvora
