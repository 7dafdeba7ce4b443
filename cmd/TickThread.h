#pragma once
// A thread that calls a function at a fixed period until it is destroyed:
// the console's progress line learns from it that it is time to look at the
// clock, instead of reading the clock on every block scanned.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace salvora {

class TickThread {
public:
    /// Starts calling tick every period, the first time one period from now.
    TickThread(std::chrono::milliseconds period, std::function<void()> tick);
    /// Stops at once (a tick under way is finished) and waits for the thread.
    ~TickThread();
    TickThread(const TickThread&) = delete;
    TickThread& operator=(const TickThread&) = delete;

private:
    void Loop();

    std::chrono::milliseconds period;
    std::function<void()> tick;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;  // last: it starts once everything above exists
};

}  // namespace salvora
