#include "BarProgress.h"

#include <algorithm>
#include <ctime>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>
#include <wx/filename.h>

#include "Interruption.h"

namespace salvora {

namespace {

constexpr double kTerminalInterval = 0.1;  // at most ten lines a second
constexpr double kLinesInterval = 5.0;     // as the default progress lines

// Every text goes out as UTF-8 bytes through stdio, like the other console
// output (a stream that has taken bytes drops wide-character output).
void Write(FILE* out, const wxString& text)
{
    fputs(text.utf8_str(), out);
}

// Wide literals throughout: a narrow one is converted through the locale
// each time it meets a wxString.
const wxStringCharType kGap[] = wxS("  ");

wxString Joined(const std::vector<wxString>& fields, const wxStringCharType* separator)
{
    wxString line;
    for (const wxString& field : fields) {
        if (!line.empty())
            line += separator;
        line += field;
    }
    return line;
}

// The length Joined(fields, kGap) would have.
size_t JoinedLength(const std::vector<wxString>& fields)
{
    size_t length = 0;
    for (const wxString& field : fields)
        length += field.length();
    return length + 2 * (fields.size() - 1);
}

}  // namespace

BarProgress::BarProgress(const ExtractionCounters& counters_, FILE* out_, Display display_, Clock clock_,
                         Columns columns_)
    : counters(counters_), out(out_), display(display_), clock(clock_), columns(columns_)
{
}

BarProgress::Display BarProgress::DisplayFor(FILE* out)
{
    return isatty(fileno(out)) ? Display::Terminal : Display::Lines;
}

double BarProgress::MonotonicSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int BarProgress::TerminalColumns(FILE* out)
{
    winsize size{};
    if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void BarProgress::Start()
{
    startSeconds = clock();
    lastShown = display == Display::Lines ? startSeconds : -1e9;
}

bool BarProgress::IsCancelled()
{
    if (InterruptionSignal() != 0)
        cancelled = true;
    return cancelled;
}

void BarProgress::ImageStarted(int64_t, const wxString& name)
{
    imageName = name;
    if (updateDue.load(std::memory_order_relaxed) && lastPosition >= 0)
        Update();
}

void BarProgress::Show(int64_t position, bool finished, const wxString& timing)
{
    std::vector<wxString> fields{
        PercentText(position, counters.inputLength, finished),
        BytesText(position) + wxS(" of ") + BytesText(counters.inputLength),
        timing,
        wxString::Format(wxS("headers %i"), counters.headersFound),
        wxString::Format(wxS("kept %i"), counters.filesExtracted),
        wxString::Format(wxS("complete %i"), counters.completeFiles),
    };
    if (!imageName.empty())
        fields.push_back(wxFileName(imageName).GetFullName());
    if (display == Display::Lines) {
        Write(out, wxS("Progress: ") + Joined(fields, wxS(" | ")) + wxS("\n"));
        fflush(out);
        return;
    }
    // The line stays one character short of the width: a line that fills
    // the last column wraps on some terminals, and "\r" would then rewrite
    // only its second half. What does not fit goes whole, least needed
    // first: the file name, the input's size, then fields from the end.
    const size_t width = static_cast<size_t>(std::max(columns(out) - 1, 1));
    if (JoinedLength(fields) > width && !imageName.empty())
        fields.pop_back();
    if (JoinedLength(fields) > width)
        fields[1] = BytesText(position);
    while (fields.size() > 1 && JoinedLength(fields) > width)
        fields.pop_back();
    Draw(Joined(fields, kGap).Left(width));
}

void BarProgress::Update()
{
    updateDue.store(false, std::memory_order_relaxed);
    const double now = clock();
    rate.Add(now, lastPosition);
    const double interval = display == Display::Terminal ? kTerminalInterval : kLinesInterval;
    if (now - lastShown < interval)
        return;
    lastShown = now;
    Show(lastPosition, false, SpeedAndTimeLeftText(rate, lastPosition, counters.inputLength));
}

void BarProgress::Draw(wxString line)
{
    const size_t length = line.length();
    if (length < shownWidth)
        line += wxString(wxS(' '), shownWidth - length);  // blanks over the rest of a longer line
    Write(out, wxS("\r") + line);
    fflush(out);
    shownWidth = std::max<size_t>(length, 1);
}

void BarProgress::MessageComing(wxLogLevel level)
{
    if (level <= wxLOG_Error)
        errorSeen = true;
    if (shownWidth == 0)
        return;
    Write(out, "\n");
    fflush(out);
    shownWidth = 0;
}

void BarProgress::Finish(const wxString& summary)
{
    if (lastPosition >= 0) {
        const bool finished = !summary.empty() && !errorSeen && !cancelled;
        const double took = clock() - startSeconds;
        Show(finished ? counters.inputLength : lastPosition, finished,
             (finished ? "took " : "stopped after ") + DurationText(took));
        if (display == Display::Terminal)
            Write(out, "\n");
    }
    Write(out, "\n" + summary + "\n");
    fflush(out);
}

BarLog::BarLog(BarProgress& bar_) : bar(bar_), previous(wxLog::GetActiveTarget())
{
    wxLog::SetActiveTarget(this);
}

BarLog::~BarLog()
{
    wxLog::SetActiveTarget(previous);
}

void BarLog::Flush()
{
    if (previous)
        previous->Flush();
}

void BarLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info)
{
    bar.MessageComing(level);
    if (previous)
        previous->LogRecord(level, msg, info);
}

}  // namespace salvora
