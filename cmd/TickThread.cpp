/*
 * Calls a function at a fixed period on a separate thread, whose wait the destructor cuts short.
 */
#include "TickThread.h"

namespace salvora {

TickThread::TickThread(std::chrono::milliseconds period_, std::function<void()> tick_)
    : period(period_), tick(std::move(tick_)), thread(&TickThread::Loop, this)
{
}

TickThread::~TickThread()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_one();
    thread.join();
}

void TickThread::Loop()
{
    std::unique_lock<std::mutex> guard(lock);
    // A timeout yields false and ticks; stopping yields true. The lock stays held during tick, so
    // the destructor waits for it.
    while (!wake.wait_for(guard, period, [this] { return stopping; }))
        tick();
}

}  // namespace salvora
