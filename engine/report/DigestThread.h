#pragma once
// The report's digests (SHA-256 and MD5, or those --hash chooses) of each image, computed on a thread
// of their own while the run walks and writes: hashing every output byte
// costs about as much as writing it, and on a machine with a second core it
// then costs the run almost nothing. The walk hands over copies of its pieces;
// the queue is bounded, so a slow hasher holds the walk back instead of
// letting memory grow. Ending an image does not wait: it hands out a ticket,
// and the digests are taken with it later, while the next images are walked.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace salvora {

struct ImageDigests {
    std::string sha256, md5;  ///< lower-case hex; empty when the hash library failed on it
    std::string sha1;         ///< likewise, when it is made
    bool failed = false;      ///< the hash library failed on a digest of this image
};

class DigestThread {
public:
    /// md5: also the MD5 (the report lists it; duplicates need only SHA-256).
    explicit DigestThread(bool md5 = true);
    /// The digests of these ReportHash bits (at least one).
    explicit DigestThread(unsigned kinds);
    ~DigestThread();
    DigestThread(const DigestThread&) = delete;
    DigestThread& operator=(const DigestThread&) = delete;

    /// The next bytes of the current image.
    void Add(const uint8_t* data, size_t n);
    /// Ends the current image without waiting; the next Add starts the next
    /// image. The ticket names the ended image's digests.
    uint64_t End();
    /// Whether the digests of that image are done.
    bool Ready(uint64_t ticket);
    /// The digests of that image, once every byte handed over for it has been
    /// hashed. Each ticket is taken (or dropped) once. The first image the
    /// hash library failed on is said (once a thread): its digest is empty,
    /// never a wrong one.
    ImageDigests Take(uint64_t ticket);
    /// Nobody will take these digests.
    void Drop(uint64_t ticket);

private:
    struct Piece {
        std::vector<uint8_t> bytes;
        bool last = false;  // ends the image
        int hashedBy = 0;   // how many of the workers are through with it
    };
    // Each digest has a worker of its own over the same pieces: MD5 alone
    // is slower than the walk, and the two together slower still.
    enum Kind { kSha256, kMd5, kSha1, kKinds };
    void Run(Kind kind);
    void Recycle();
    uint64_t Finished() const;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Piece> queue;
    uint64_t queueStart = 0;  // the sequence number of queue.front()
    uint64_t nextPiece[kKinds] = {0, 0, 0};   // each worker's next piece, by sequence number
    uint64_t imagesDone[kKinds] = {0, 0, 0};  // images each worker has finished
    // Buffers of hashed pieces, handed back for the next copies: a fresh
    // allocation for every piece would map and fault in new pages each time.
    std::vector<std::vector<uint8_t>> spare;
    size_t queuedBytes = 0;
    bool stopping = false;
    uint64_t ended = 0;  // images ended so far: the next ticket
    std::map<uint64_t, ImageDigests> results;  // done (in part or whole), not yet taken
    std::map<uint64_t, bool> dropped;          // nobody will take them
    bool failureSaid = false;
    int workerCount = 0;
    bool made[kKinds] = {false, false, false};  // the digests this thread makes
    std::thread workers[kKinds];
};

}  // namespace salvora
