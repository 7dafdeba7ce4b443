/*
 * Decodes thumbnails on one worker thread and keeps the bitmaps in a least-recently-used cache.
 * Want fills the queue, Work takes one job at a time and puts its result in finished, an event
 * tells the sink, and Collect turns the results into bitmaps for Find. Queue, results and flags
 * are shared under the mutex; the map and its order list belong to the main thread and need no
 * lock.
 */
#include "ThumbnailCache.h"

#include <algorithm>
#include <cstring>

#include <wx/image.h>

namespace salvora {

// Capacity is at least 1, or Store would evict the picture it had just added.
ThumbnailCache::ThumbnailCache(wxEvtHandler* sink_, int eventId_, size_t capacity_, int side_)
    : sink(sink_), eventId(eventId_), capacity(std::max<size_t>(capacity_, 1)), side(side_),
      worker([this] { Work(); })
{
}

ThumbnailCache::~ThumbnailCache()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        waiting.clear();
    }
    wake.notify_all();
    worker.join();
}

const wxBitmap* ThumbnailCache::Find(size_t item)
{
    auto it = cached.find(item);
    if (it == cached.end())
        return nullptr;
    // splice relinks the node without copying it, so the stored iterator stays valid.
    recent.splice(recent.begin(), recent, it->second.place);
    return &it->second.bitmap;
}

void ThumbnailCache::Want(const std::vector<Job>& jobs)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        waiting.clear();
        for (const Job& job : jobs) {
            // Work moves an item from busy to finished in one locked step, so it cannot slip
            // between this check and the next.
            if (cached.count(job.item) || (busy && busyItem == job.item))
                continue;
            // Finished but not yet collected: it arrives with the next event.
            if (std::any_of(finished.begin(), finished.end(),
                            [&job](const auto& done) { return done.first.item == job.item; }))
                continue;
            waiting.push_back(job);
        }
    }
    wake.notify_one();
}

void ThumbnailCache::Work()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !waiting.empty(); });
        if (stopping)
            return;
        Job job = waiting.front();
        waiting.pop_front();
        busy = true;
        busyItem = job.item;
        // Decoding runs unlocked so that Want and Collect need not wait for it.
        lock.unlock();
        Thumbnail thumbnail = MakeThumbnail(job.path, side);
        lock.lock();
        busy = false;
        ++made;
        finished.emplace_back(std::move(job), std::move(thumbnail));
        // One event stands for everything finished until it is handled.
        if (!eventQueued && !stopping) {
            // Collect clears this in the locked step that takes the results, so a picture finished
            // later posts a new event.
            eventQueued = true;
            wxQueueEvent(sink, new wxThreadEvent(wxEVT_THREAD, eventId));
        }
    }
}

std::vector<ThumbnailCache::Done> ThumbnailCache::Collect()
{
    std::vector<std::pair<Job, Thumbnail>> taken;
    {
        std::lock_guard<std::mutex> lock(mutex);
        taken.swap(finished);
        eventQueued = false;
    }
    std::vector<Done> done;
    for (auto& [job, thumbnail] : taken) {
        done.push_back(
            Done{job.item, thumbnail.decoded, thumbnail.partial, thumbnail.imageWidth, thumbnail.imageHeight});
        // An image without any picture is reported but not cached, so a later Want decodes it
        // again.
        if (!thumbnail.decoded && !thumbnail.partial)
            continue;
        // wxImage takes the pixels as malloc'ed memory of its own.
        auto* pixels = static_cast<unsigned char*>(malloc(thumbnail.rgb.size()));
        std::memcpy(pixels, thumbnail.rgb.data(), thumbnail.rgb.size());
        wxImage image(thumbnail.width, thumbnail.height, pixels);
        Store(job.item, wxBitmap(image));
    }
    return done;
}

void ThumbnailCache::Store(size_t item, wxBitmap bitmap)
{
    auto it = cached.find(item);
    if (it != cached.end()) {
        it->second.bitmap = bitmap;
        recent.splice(recent.begin(), recent, it->second.place);
        return;
    }
    recent.push_front(item);
    cached.emplace(item, Entry{bitmap, recent.begin()});
    while (cached.size() > capacity) {
        // The list supplies the key, so the map entry goes first. With capacity 2 and order 5, 3,
        // storing 8 gives 8, 5, 3 and drops 3.
        cached.erase(recent.back());
        recent.pop_back();
    }
}

size_t ThumbnailCache::Made() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return made;
}

}  // namespace salvora
