#pragma once
// A hash of a stream of bytes taken on a thread of its own, so that hashing
// a whole medium (an evidence set's MD5, checked as the reading goes) costs
// the reading almost nothing on a machine with a second core. The bytes are
// handed over as copies through a bounded queue: a slow hasher holds the
// reader back instead of letting memory grow.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace salvora {

class StreamHash {
public:
    /// algorithm: an OpenSSL digest name ("md5", "sha256").
    explicit StreamHash(const char* algorithm);
    ~StreamHash();
    StreamHash(const StreamHash&) = delete;
    StreamHash& operator=(const StreamHash&) = delete;

    /// The next bytes of the stream.
    void Add(const uint8_t* data, size_t n);
    /// Waits for every byte handed over and gives the digest; empty when the
    /// hash library failed. Nothing may be added after.
    std::vector<uint8_t> Finish();

private:
    void Run();

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<uint8_t>> queue;
    std::vector<std::vector<uint8_t>> spare;  // hashed buffers, for the next copies
    size_t queuedBytes = 0;
    bool ending = false;
    bool finished = false;
    std::vector<uint8_t> digest;
    std::string algorithm;
    std::thread worker;
};

}  // namespace salvora
