#pragma once
// The report's digests (SHA-256 and MD5) of each image, computed on a thread
// of their own while the run walks and writes: hashing every output byte
// costs about as much as writing it, and on a machine with a second core it
// then costs the run almost nothing. The walk hands over copies of its pieces;
// the queue is bounded, so a slow hasher holds the walk back instead of
// letting memory grow.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace salvora {

struct ImageDigests {
    std::string sha256, md5;  ///< lower-case hex
};

class DigestThread {
public:
    DigestThread();
    ~DigestThread();
    DigestThread(const DigestThread&) = delete;
    DigestThread& operator=(const DigestThread&) = delete;

    /// The next bytes of the current image.
    void Add(const uint8_t* data, size_t n);
    /// Ends the current image and returns its digests once every byte handed
    /// over has been hashed; the next Add starts the next image.
    ImageDigests End();

private:
    struct Piece {
        std::vector<uint8_t> bytes;
        bool last = false;  // ends the image
    };
    void Run();

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Piece> queue;
    size_t queuedBytes = 0;
    bool stopping = false;
    bool ready = false;  // the digests of the last ended image are in result
    ImageDigests result;
    std::thread worker;
};

}  // namespace salvora
