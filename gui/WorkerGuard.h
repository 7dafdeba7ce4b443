#pragma once
// Keeps the main window alive while its worker still uses it. The worker holds
// a plain pointer to the window; when the window is destroyed during a run
// (session end, or any path the modal progress dialog does not block) this
// guard, a member of the window, asks the worker to stop and waits for it.

#include <wx/thread.h>

namespace salvora {

class WorkerGuard {
public:
    /// cancelLock and cancelRequested are the window's cancel flag and its lock.
    WorkerGuard(wxCriticalSection& cancelLock_, bool& cancelRequested_)
        : cancelLock(cancelLock_), cancelRequested(cancelRequested_)
    {
    }
    /// Stops a running worker and waits until it has let go of the window.
    ~WorkerGuard() { StopAndWait(); }

    /// Main thread, before the worker runs.
    void Started()
    {
        wxMutexLocker lock(mutex);
        running = true;
    }

    /// Worker thread, after its last use of the window (or the main thread,
    /// when the worker could not be started).
    void Finished()
    {
        wxMutexLocker lock(mutex);
        running = false;
        finished.Broadcast();
    }

    bool IsRunning()
    {
        wxMutexLocker lock(mutex);
        return running;
    }

    /// Main thread: sets the window's cancel flag and waits for the worker.
    /// The worker checks the flag before each search, before each image and
    /// after each fruitless block; an image being copied is finished first.
    void StopAndWait()
    {
        wxMutexLocker lock(mutex);
        if (!running)
            return;
        {
            wxCriticalSectionLocker cancel(cancelLock);
            cancelRequested = true;
        }
        while (running)
            finished.Wait();
    }

    WorkerGuard(const WorkerGuard&) = delete;
    WorkerGuard& operator=(const WorkerGuard&) = delete;

private:
    wxCriticalSection& cancelLock;
    bool& cancelRequested;
    wxMutex mutex;
    wxCondition finished{mutex};
    bool running = false;
};

}  // namespace salvora
