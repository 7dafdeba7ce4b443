/*
 * Passes status, records and outcome between a run's worker and the window, holding one mutex for
 * the whole of each call. Clear and Started come before the worker runs; the worker then reports,
 * polls the cancel flag, and calls End before Finished. Only Finished resets running, which
 * releases whoever waits in StopAndWait.
 */
#include "RunState.h"

#include <utility>

namespace salvora {

// Leaves running alone. A cancel request lasts until this call resets it, so a new run needs it
// first.
void RunState::Clear()
{
    wxMutexLocker hold(lock);
    cancelRequested = false;
    statusText.clear();
    statusPercent = 0;
    position = length = 0;
    records = ResultStore();
    ending = Ending();
}

void RunState::Started()
{
    wxMutexLocker hold(lock);
    running = true;
}

bool RunState::IsRunning()
{
    wxMutexLocker hold(lock);
    return running;
}

void RunState::StopAndWait()
{
    wxMutexLocker hold(lock);
    if (!running)
        return;
    cancelRequested = true;
    // Wait gives up the mutex while asleep, so the worker can still report and finish; the loop
    // covers wake-ups without cause.
    while (running)
        finished.Wait();
}

void RunState::RequestCancel()
{
    wxMutexLocker hold(lock);
    cancelRequested = true;
}

void RunState::SetPercent(int percent)
{
    wxMutexLocker hold(lock);
    statusPercent = percent;
}

RunState::Progress RunState::ReadProgress()
{
    wxMutexLocker hold(lock);
    Progress progress;
    progress.text = statusText;
    progress.percent = statusPercent;
    progress.position = position;
    progress.length = length;
    return progress;
}

RunState::Ending RunState::ReadEnding()
{
    wxMutexLocker hold(lock);
    return ending;
}

wxString RunState::TakeStatusText()
{
    wxMutexLocker hold(lock);
    wxString text;
    text.swap(statusText);
    return text;
}

bool RunState::HasStatusText()
{
    wxMutexLocker hold(lock);
    return !statusText.empty();
}

ResultStore RunState::TakeRecords()
{
    wxMutexLocker hold(lock);
    ResultStore taken = std::move(records);
    records = ResultStore();
    return taken;
}

void RunState::SetStatus(const wxString& text, int percent)
{
    wxMutexLocker hold(lock);
    statusText = text;
    statusPercent = percent;
}

void RunState::SetPosition(int64_t position_, int64_t length_)
{
    wxMutexLocker hold(lock);
    position = position_;
    length = length_;
}

bool RunState::IsCancelRequested()
{
    wxMutexLocker hold(lock);
    return cancelRequested;
}

void RunState::AddRecord(const ImageRecord& record)
{
    wxMutexLocker hold(lock);
    records.Add(record);
}

void RunState::End(bool cancelled, const wxString& firstError)
{
    wxMutexLocker hold(lock);
    ending.cancelled = cancelled;
    ending.firstError = firstError;
}

void RunState::Finished()
{
    wxMutexLocker hold(lock);
    running = false;
    // Broadcast under the lock: a waiter in the destructor cannot go on, and destroy the
    // condition, until this call lets go.
    finished.Broadcast();
}

}  // namespace salvora
