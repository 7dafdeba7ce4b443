#include "ThreadedRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <wx/log.h>

#include "BeforeRun.h"
#include "ExtractionRun.h"
#include "PartRun.h"
#include "ReportWriter.h"
#include "ResumeReader.h"
#include "RunContext.h"

namespace salvora {

namespace {

constexpr int64_t kSmallestChunk = 64 << 10;
constexpr int64_t kLargestChunk = 16 << 20;
// Files taken whole are a phone photo and the images after it, a few MiB:
// a chunk in which a later image of a file that began in an earlier chunk
// starts is carved again, so their chunks are larger.
constexpr int64_t kLargestWholeFilesChunk = 64 << 20;

// A message a chunk's thread logged.
struct Said {
    wxLogLevel level;
    wxString text;
};

// One chunk of the input and what its carving found.
struct Chunk {
    int64_t start = 0;
    int64_t end = 0;
    ExtractionCounters counters;
    std::vector<ImageRecord> records;
    std::vector<MediaRange> unreadable;
    std::vector<Said> said;
    bool done = false;
};

// A chunk thread's log target: what the thread says (an input's damage met
// there, say) is kept with the chunk, and said by the run's own thread when
// the chunk is published.
class ChunkLog : public wxLog {
public:
    explicit ChunkLog(std::vector<Said>& said_) : said(said_), previous(wxLog::SetThreadActiveTarget(this)) {}
    ~ChunkLog() override { wxLog::SetThreadActiveTarget(previous); }
    ChunkLog(const ChunkLog&) = delete;
    ChunkLog& operator=(const ChunkLog&) = delete;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) override
    {
        said.push_back(Said{level, message});
    }

private:
    std::vector<Said>& said;
    wxLog* previous;
};

// A chunk's run hears only whether to stop; its records are kept for the writer.
class ChunkHooks : public RunHooks {
public:
    ChunkHooks(const std::atomic<bool>& stop_, std::vector<ImageRecord>& records_) : stop(stop_), records(records_) {}
    void ReportProgress(int64_t) override {}
    bool IsCancelled() override { return stop.load(); }
    void ImageDone(const ImageRecord& record) override { records.push_back(record); }

private:
    const std::atomic<bool>& stop;
    std::vector<ImageRecord>& records;
};

// Hands out chunks to the threads, no more than a window ahead of the writer.
class ChunkQueue {
public:
    ChunkQueue(std::vector<Chunk>& chunks_, size_t window_) : chunks(chunks_), window(window_) {}

    // The next chunk to carve, or -1 when there is none (or the run stops).
    long Take()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return stopping.load() || next >= chunks.size() || next < published + window; });
        if (stopping.load() || next >= chunks.size())
            return -1;
        return static_cast<long>(next++);
    }
    void Done(size_t k)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        chunks[k].done = true;
        changed.notify_all();
    }
    // Waits a while for chunk k; true once it is done.
    bool WaitFor(size_t k)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return chunks[k].done; });
    }
    void Published(size_t k)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        published = k + 1;
        changed.notify_all();
    }
    void Stop()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        changed.notify_all();
    }
    std::atomic<bool> stopping{false};

private:
    std::vector<Chunk>& chunks;
    size_t window;
    size_t next = 0;
    size_t published = 0;
    std::mutex mutex;
    std::condition_variable changed;
};

// Removes what a chunk that is not published wrote.
void DropChunk(Chunk& chunk, const ExtractionSettings& settings)
{
    if (!settings.reportOnly)
        for (const ImageRecord& record : chunk.records)
            if (record.fate == ImageFate::Kept || record.fate == ImageFate::WriteFailed)
                ::unlink(record.name.fn_str());
    chunk.records.clear();
}

}  // namespace

int ThreadsFor(const ExtractionSettings& settings, const OpenedInput& input, bool volumesKnown, RunHooks* hooks)
{
    int threads = settings.threads;
    if (threads == 0)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (threads <= 1)
        return 1;
    wxString why;
    if (settings.skipFirstHeader || settings.skipEverySecondHeader)
        why = "skipping headers by their count (-h1, -h2)";
    else if (settings.skipDuplicates)
        why = "--skip-duplicates";
    else if (settings.embedded != EmbeddedImages::Keep)
        why = "--embedded skip or apart";
    else if (settings.sqlite)
        why = "--sqlite";
    else if (settings.resume.active)
        why = "--resume";
    else if (settings.part.active)
        why = "--part";
    else if (settings.fragments)
        why = "-F (--fragments)";
    else if (settings.unallocated)
        why = "--unallocated";
    else if (volumesKnown && !settings.reportPath.empty())
        why = "a report that names the partition and file system of each image";
    else if (settings.byDate != ByDate::Off)
        why = "--by-date";
    else if (!input.source->ReadsFromThreads())
        why = "an input that cannot be read from several threads at once";
    if (why.empty())
        return threads;
    if (hooks && hooks->OneThreadOnly(why))
        return 1;
    wxLogMessage("--threads: %s cannot be split over threads yet; this run uses one thread.", why);
    return 1;
}

int64_t ChunkSizeFor(int64_t inputLength, int threads, bool wholeFiles)
{
    return std::clamp<int64_t>(inputLength / (8 * static_cast<int64_t>(threads)), kSmallestChunk,
                               wholeFiles ? kLargestWholeFilesChunk : kLargestChunk);
}

wxString RunThreaded(OpenedInput& input, const ExtractionSettings& settings, ExtractionCounters& counters,
                     const wxString& outputBase, RunHooks& hooks, ReportWriter* report, int threads)
{
    const int64_t length = input.length;
    const int64_t size = ChunkSizeFor(length, threads, settings.wholeFiles);
    std::vector<Chunk> chunks;
    for (int64_t start = 0; start < length; start += size) {
        chunks.emplace_back();
        chunks.back().start = start;
        chunks.back().end = std::min(length, start + size);
    }
    counters.inputLength = length;
    counters.cancelled = false;
    counters.stop = RunStop::None;
    ChunkQueue queue(chunks, 2 * static_cast<size_t>(threads));
    // memory: the files taken whole before the chunk, when it is carved again.
    const auto carve = [&](Chunk& chunk, std::shared_ptr<const ResumeMemory> memory) {
        ExtractionSettings part = settings;
        part.part = InputPart{true, chunk.start, chunk.end};
        part.resume.memory = std::move(memory);
        ChunkHooks chunkHooks(queue.stopping, chunk.records);
        // A writer that writes nothing: the records get their runs and digests.
        ReportWriter records;
        RunExtractionOn(*input.source, length, input.identity, part, chunk.counters, outputBase, chunkHooks,
                        report ? &records : nullptr, input.sourceIdentities, &chunk.unreadable);
    };
    input.source->PrepareForThreads(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (long k; (k = queue.Take()) >= 0;) {
                {
                    const ChunkLog log(chunks[static_cast<size_t>(k)].said);
                    carve(chunks[static_cast<size_t>(k)], nullptr);
                }
                queue.Done(static_cast<size_t>(k));
            }
        });

    // The one writer: each chunk in turn, its outputs numbered on. It keeps
    // the files taken whole as the run on one thread keeps them: a chunk
    // holding a later image of one that began before it was carved without
    // knowing the file, and is carved again knowing it.
    std::deque<KeptWholeFile> wholeFiles;
    int number = 0;
    int64_t reached = 0;
    size_t published = 0;
    for (; published < chunks.size(); ++published) {
        Chunk& chunk = chunks[published];
        while (!queue.WaitFor(published)) {
            hooks.ReportProgress(chunk.start);
            if (hooks.IsCancelled()) {
                counters.cancelled = true;
                break;
            }
        }
        if (counters.cancelled || chunk.counters.cancelled || hooks.IsCancelled()) {
            counters.cancelled = true;
            break;
        }
        for (const Said& said : chunk.said)
            wxLogGeneric(said.level, "%s", said.text);
        chunk.said.clear();
        if (settings.wholeFiles && std::any_of(chunk.records.begin(), chunk.records.end(), [&](const ImageRecord& r) {
                bool inTrailer;
                return WholeFileOf(wholeFiles, r.headerOffset, inTrailer) != 0;
            })) {
            DropChunk(chunk, settings);
            chunk.counters = ExtractionCounters();
            chunk.unreadable.clear();
            auto memory = std::make_shared<ResumeMemory>();
            for (const KeptWholeFile& file : wholeFiles)
                memory->wholeFiles.push_back(
                    ResumedWholeFile{file.number, file.partStarts, file.trailerStart, file.trailerLength});
            carve(chunk, std::move(memory));
            if (chunk.counters.cancelled || hooks.IsCancelled()) {
                counters.cancelled = true;
                break;
            }
        }
        for (ImageRecord& record : chunk.records) {
            const wxString partName = record.name;
            if (record.number != 0) {
                record.number = ++number;
                record.name = OutputName(outputBase, number);
                if (!settings.reportOnly && record.fate != ImageFate::NotWritten &&
                    ::rename(partName.fn_str(), record.name.fn_str()) != 0)
                    wxLogError("Error - The output %s cannot be renamed to %s.", partName, record.name);
            } else if (!record.name.empty()) {
                record.name = OutputName(outputBase, number + 1);
            }
            if (!record.name.empty())
                hooks.ImageStarted(record.headerOffset, record.name);
            if (record.fate == ImageFate::Kept && record.parts.size() > 1) {
                wholeFiles.push_back(KeptWholeFileOf(record));
                if (wholeFiles.size() > kRememberedParents)
                    wholeFiles.pop_front();
            }
            if (report)
                report->Add(record);
            hooks.ImageDone(record);
        }
        chunk.records.clear();
        chunk.records.shrink_to_fit();
        const ExtractionCounters& c = chunk.counters;
        const RunTally before = TallyOf(counters);
        counters.headersFound += c.headersFound;
        counters.filesExtracted += c.filesExtracted;
        counters.completeFiles += c.completeFiles;
        counters.filtered += c.filtered;
        input.unreadable.insert(input.unreadable.end(), chunk.unreadable.begin(), chunk.unreadable.end());
        if (c.stop != RunStop::None) {
            counters.stop = c.stop;
            reached = c.positionReached;
            counters.reachedTally = RunTally{before.headersFound + c.reachedTally.headersFound,
                                             before.filesExtracted + c.reachedTally.filesExtracted,
                                             before.completeFiles + c.reachedTally.completeFiles,
                                             before.filtered + c.reachedTally.filtered};
            ++published;
            break;
        }
        reached = chunk.end;
        counters.reachedTally = TallyOf(counters);
        queue.Published(published);
        hooks.ReportProgress(chunk.end);
    }
    queue.Stop();
    for (std::thread& worker : workers)
        worker.join();
    for (size_t k = published; k < chunks.size(); ++k)
        DropChunk(chunks[k], settings);
    counters.positionReached = reached;
    // An unreadable stretch two chunks met is listed once.
    std::sort(input.unreadable.begin(), input.unreadable.end(),
              [](const MediaRange& a, const MediaRange& b) { return a.offset < b.offset; });
    input.unreadable.erase(std::unique(input.unreadable.begin(), input.unreadable.end(),
                                       [](const MediaRange& a, const MediaRange& b) {
                                           return a.offset == b.offset && a.length == b.length;
                                       }),
                           input.unreadable.end());
    wxString summary = SummaryText(counters);
    if (settings.AnyFilter() || (settings.wholeFiles && counters.filtered > 0))
        summary += wxString::Format("\nFiltered %i images.", counters.filtered);
    return summary;
}

}  // namespace salvora
