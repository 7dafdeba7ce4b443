#include "ConsoleProgress.h"

#include <cmath>

#include "Interruption.h"

namespace salvora {

namespace {

// Dots are flushed at most this often: often enough to watch them appear,
// rarely enough that the scan never waits on the terminal.
constexpr int64_t kFlushIntervalMs = 200;
constexpr int kProgressIntervalSeconds = 5;

int64_t MonotonicMs()
{
    // The coarse clock is read without a system call and is fine to a few ms.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// wxPrintf writes through the wide-character stdio functions, and a stream
// that has taken single bytes (the dots) silently drops wide output, so every
// text here is formatted by wxString and written as bytes.
void Write(FILE* out, const wxString& text)
{
    fputs(text.utf8_str(), out);
}

}  // namespace

ConsoleProgress::ConsoleProgress(const ExtractionSettings& settings_, const ExtractionCounters& counters_,
                                 FILE* out_, Clock clock_)
    : settings(settings_), counters(counters_), out(out_), clock(clock_)
{
}

time_t ConsoleProgress::CurrentTime()
{
    // time() costs a few ns; wxDateTime::Now() goes through localtime and
    // costs microseconds, more than scanning the block being reported.
    return time(nullptr);
}

void ConsoleProgress::Start()
{
    nextProgressTime = wxDateTime(clock()) + wxTimeSpan::Seconds(kProgressIntervalSeconds);
    nextFlushMs = MonotonicMs() + kFlushIntervalMs;
}

wxString ConsoleProgress::ProgressLine(int64_t position, const ExtractionCounters& counters)
{
    int percent = 0;
    if (counters.inputLength > 0)
        percent = static_cast<int>(
            std::floor(static_cast<double>(position) / static_cast<double>(counters.inputLength) * 100.0));
    if (percent >= 100)
        percent = 99;  // 100% would claim the scan is over while it is still running
    return wxString::Format("\nProgress: %i%%, Headers: %i,  Files: %i,  Complete files: %i.\n", percent,
                            counters.headersFound, counters.filesExtracted, counters.completeFiles);
}

void ConsoleProgress::ReportProgress(int64_t position)
{
    if (settings.quiet)
        return;
    putc_unlocked('.', out);
    const wxDateTime now(clock());
    if (now <= nextProgressTime) {
        FlushNowAndThen();
        return;
    }
    Write(out, ProgressLine(position, counters));
    nextProgressTime = now + wxTimeSpan::Seconds(kProgressIntervalSeconds);
    fflush(out);
}

bool ConsoleProgress::IsCancelled()
{
    return InterruptionSignal() != 0;
}

void ConsoleProgress::FlushNowAndThen()
{
    const int64_t nowMs = MonotonicMs();
    if (nowMs < nextFlushMs)
        return;
    fflush(out);
    nextFlushMs = nowMs + kFlushIntervalMs;
}

void ConsoleProgress::Finish(const wxString& summary)
{
    Write(out, "\n" + summary + "\n");
    fflush(out);
}

}  // namespace salvora
