#pragma once
// Thumbnails of the results window, made on a worker thread and kept in a
// bounded least-recently-used cache: a run of 100,000 images holds only the
// pictures near the visible part of the list. The window says which images it
// wants (the visible ones, first), which replaces whatever was still waiting,
// so scrolling past thousands of images never queues thousands of decodes.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <wx/bitmap.h>
#include <wx/event.h>

#include "ThumbnailDecoder.h"

namespace salvora {

class ThumbnailCache {
public:
    struct Job {
        size_t item;     ///< the caller's stable number for the image
        wxString path;
    };
    /// What became of one image, for the caller (main thread).
    struct Done {
        size_t item;
        bool decoded;
        bool partial;  ///< the picture is only the image's top band
        int imageWidth, imageHeight;
    };

    /// sink gets a wxEVT_THREAD event with id eventId whenever results are
    /// ready to Collect; at most capacity pictures of side x side are kept.
    ThumbnailCache(wxEvtHandler* sink, int eventId, size_t capacity, int side);
    /// Stops the thread and waits for the image it is decoding.
    ~ThumbnailCache();

    /// Main thread. The picture of an item, or nullptr; marks it recently used.
    const wxBitmap* Find(size_t item);
    /// Main thread. Replaces the waiting jobs with these, in this order;
    /// items already cached or being made are left out.
    void Want(const std::vector<Job>& jobs);
    /// Main thread. Moves the finished pictures into the cache and returns
    /// what became of each image finished since the last call.
    std::vector<Done> Collect();

    size_t Size() const { return cached.size(); }
    size_t Capacity() const { return capacity; }
    /// Images decoded so far (worker side), for tests and measurements.
    size_t Made() const;

    ThumbnailCache(const ThumbnailCache&) = delete;
    ThumbnailCache& operator=(const ThumbnailCache&) = delete;

private:
    void Work();
    void Store(size_t item, wxBitmap bitmap);

    wxEvtHandler* sink;
    int eventId;
    size_t capacity;
    int side;

    // Main thread only.
    std::list<size_t> recent;  // most recent first
    struct Entry {
        wxBitmap bitmap;
        std::list<size_t>::iterator place;
    };
    std::unordered_map<size_t, Entry> cached;

    // Shared with the worker, under mutex.
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> waiting;
    bool busy = false;
    size_t busyItem = 0;
    std::vector<std::pair<Job, Thumbnail>> finished;
    size_t made = 0;
    bool stopping = false;
    bool eventQueued = false;

    std::thread worker;  // last: started once everything above exists
};

}  // namespace salvora
