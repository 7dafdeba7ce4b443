/*
 * Hashes images on a worker thread while the caller goes on producing bytes. Add copies data into
 * a bounded queue, End queues a marker and returns a ticket, and Run works through the queue in
 * order, filing the digests under that ticket when it reaches the marker. Take then collects them,
 * or Drop gives them up. One mutex guards the queue, the spare buffers, the counters and the
 * results; the digest contexts belong to Run alone.
 */
#include "DigestThread.h"

#include <algorithm>

#include <openssl/evp.h>

namespace salvora {

namespace {

// Bytes waiting to be hashed, at most: the walk waits beyond this.
constexpr size_t kQueueLimit = 8u << 20;
// The walk's pieces are copied in parts of at most this size, into buffers
// that are handed back once hashed and reused (a fresh allocation for each
// copy would map and fault in new pages every time); the queue limit bounds
// how many there are.
constexpr size_t kPieceBytes = 256u << 10;
// 8 MiB / 256 KiB + 2 = 34 buffers.
constexpr size_t kSpareBuffers = kQueueLimit / kPieceBytes + 2;

std::string Hex(const unsigned char* bytes, unsigned n)
{
    static const char digits[] = "0123456789abcdef";
    std::string text(n * 2, '0');
    for (unsigned i = 0; i < n; ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 15];
    }
    return text;
}

std::string Final(EVP_MD_CTX* context)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    // A failed digest comes back as an empty string, not as an error.
    if (EVP_DigestFinal_ex(context, digest, &length) != 1)
        return std::string();
    return Hex(digest, length);
}

}  // namespace

DigestThread::DigestThread(bool md5) : withMd5(md5), worker([this] { Run(); }) {}

DigestThread::~DigestThread()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    worker.join();
}

void DigestThread::Add(const uint8_t* data, size_t n)
{
    // In pieces of one size, so every buffer handed back fits the next copy.
    while (n > 0) {
        const size_t take = std::min(n, kPieceBytes);
        Piece piece;
        std::unique_lock<std::mutex> lock(mutex);
        // The test comes before the piece is counted, so the queue can pass the limit by up to one
        // piece.
        changed.wait(lock, [this] { return queuedBytes < kQueueLimit; });
        if (!spare.empty()) {
            piece.bytes = std::move(spare.back());
            spare.pop_back();
        }
        // Allocating and copying happen unlocked, so the worker can go on meanwhile.
        lock.unlock();
        if (piece.bytes.capacity() < kPieceBytes)
            piece.bytes.reserve(kPieceBytes);
        piece.bytes.assign(data, data + take);
        lock.lock();
        queuedBytes += take;
        queue.push_back(std::move(piece));
        lock.unlock();
        changed.notify_all();
        data += take;
        n -= take;
    }
}

uint64_t DigestThread::End()
{
    Piece end;
    end.last = true;
    std::lock_guard<std::mutex> lock(mutex);
    queue.push_back(std::move(end));
    changed.notify_all();
    // Tickets match because markers leave the queue in the order they entered: End counts them in,
    // Run counts them out.
    return ended++;
}

bool DigestThread::Ready(uint64_t ticket)
{
    std::lock_guard<std::mutex> lock(mutex);
    return finished > ticket;
}

// Blocks until the image is hashed. The entry is removed, so a second Take of the same ticket gets
// empty digests.
ImageDigests DigestThread::Take(uint64_t ticket)
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this, ticket] { return finished > ticket; });
    ImageDigests digests;
    const auto found = results.find(ticket);
    if (found != results.end()) {
        digests = std::move(found->second);
        results.erase(found);
    }
    return digests;
}

// An image not yet finished is only marked here; Run discards its digests when it reaches the
// marker.
void DigestThread::Drop(uint64_t ticket)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (finished > ticket)
        results.erase(ticket);
    else
        dropped[ticket] = true;
}

void DigestThread::Run()
{
    EVP_MD_CTX* sha256 = EVP_MD_CTX_new();
    EVP_MD_CTX* md5 = EVP_MD_CTX_new();
    EVP_DigestInit_ex(sha256, EVP_sha256(), nullptr);
    EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return stopping || !queue.empty(); });
        // Stopping does not cut the queue short: pieces still waiting are hashed first.
        if (queue.empty())
            break;  // stopping, with nothing left
        Piece piece = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        if (piece.last) {
            ImageDigests digests{Final(sha256), withMd5 ? Final(md5) : std::string()};
            // A finalised context takes no more data until it is initialised again, so both are
            // readied for the next image.
            EVP_DigestInit_ex(sha256, EVP_sha256(), nullptr);
            EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
            lock.lock();
            const uint64_t ticket = finished++;
            if (dropped.erase(ticket) == 0)
                results[ticket] = std::move(digests);
        } else {
            EVP_DigestUpdate(sha256, piece.bytes.data(), piece.bytes.size());
            if (withMd5)
                EVP_DigestUpdate(md5, piece.bytes.data(), piece.bytes.size());
            lock.lock();
            // The size must be read before the buffer is moved to the spares.
            queuedBytes -= piece.bytes.size();
            if (spare.size() < kSpareBuffers)
                spare.push_back(std::move(piece.bytes));
        }
        // Add may be waiting for room and Take for a result on the same condition variable, so all
        // waiters are woken.
        changed.notify_all();
    }
    EVP_MD_CTX_free(sha256);
    EVP_MD_CTX_free(md5);
}

}  // namespace salvora
