#include "DigestThread.h"

#include "ExtractionSettings.h"

#include <algorithm>
#include <cstdint>

#include <openssl/evp.h>
#include <wx/log.h>

namespace salvora {

namespace {

// Bytes waiting to be hashed, at most: the walk waits beyond this.
constexpr size_t kQueueLimit = 8u << 20;
// The walk's pieces are copied in parts of at most this size, into buffers
// that are handed back once hashed and reused (a fresh allocation for each
// copy would map and fault in new pages every time); the queue limit bounds
// how many there are.
constexpr size_t kPieceBytes = 256u << 10;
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

// The digest, or empty when the library failed on any step of it.
std::string Final(EVP_MD_CTX* context, bool failed)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (failed || !context || EVP_DigestFinal_ex(context, digest, &length) != 1 || length == 0)
        return std::string();
    return Hex(digest, length);
}

const EVP_MD* KindType(int kind)
{
    return kind == 0 ? EVP_sha256() : kind == 1 ? EVP_md5() : EVP_sha1();
}

}  // namespace

DigestThread::DigestThread(bool md5) : DigestThread(md5 ? kHashSha256 | kHashMd5 : unsigned(kHashSha256)) {}

DigestThread::DigestThread(unsigned kinds)
{
    made[kSha256] = (kinds & kHashSha256) != 0;
    made[kMd5] = (kinds & kHashMd5) != 0;
    made[kSha1] = (kinds & kHashSha1) != 0;
    for (int kind = 0; kind < kKinds; ++kind)
        if (made[kind]) {
            ++workerCount;
            workers[kind] = std::thread([this, kind] { Run(static_cast<Kind>(kind)); });
        }
}

DigestThread::~DigestThread()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    for (std::thread& worker : workers)
        if (worker.joinable())
            worker.join();
}

void DigestThread::Add(const uint8_t* data, size_t n)
{
    // In pieces of one size, so every buffer handed back fits the next copy.
    while (n > 0) {
        const size_t take = std::min(n, kPieceBytes);
        Piece piece;
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return queuedBytes < kQueueLimit; });
        if (!spare.empty()) {
            piece.bytes = std::move(spare.back());
            spare.pop_back();
        }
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
    return ended++;
}

// Images every worker has finished.
uint64_t DigestThread::Finished() const
{
    uint64_t finished = UINT64_MAX;
    for (int kind = 0; kind < kKinds; ++kind)
        if (made[kind])
            finished = std::min(finished, imagesDone[kind]);
    return finished;
}

bool DigestThread::Ready(uint64_t ticket)
{
    std::lock_guard<std::mutex> lock(mutex);
    return Finished() > ticket;
}

ImageDigests DigestThread::Take(uint64_t ticket)
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this, ticket] { return Finished() > ticket; });
    ImageDigests digests;
    const auto found = results.find(ticket);
    if (found != results.end()) {
        digests = std::move(found->second);
        results.erase(found);
    }
    if (digests.failed && !failureSaid) {
        failureSaid = true;
        lock.unlock();
        wxLogError("Error - The hash library failed to make the %s of an image; such an image is listed "
                   "without it (and is never taken for a duplicate).",
                   made[kSha256] && digests.sha256.empty() ? "SHA-256"
                   : made[kSha1] && digests.sha1.empty()   ? "SHA-1"
                                                           : "MD5");
    }
    return digests;
}

void DigestThread::Drop(uint64_t ticket)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (Finished() > ticket)
        results.erase(ticket);
    else
        dropped[ticket] = true;
}

// Pieces every worker is through with leave the queue; their buffers are
// kept for the next copies. Called with the lock held.
void DigestThread::Recycle()
{
    while (!queue.empty() && queue.front().hashedBy == workerCount) {
        Piece& done = queue.front();
        queuedBytes -= done.bytes.size();
        if (!done.last && spare.size() < kSpareBuffers)
            spare.push_back(std::move(done.bytes));
        queue.pop_front();
        ++queueStart;
    }
    // Digests nobody will take go once all workers have made them.
    for (auto it = dropped.begin(); it != dropped.end() && it->first < Finished();) {
        results.erase(it->first);
        it = dropped.erase(it);
    }
}

void DigestThread::Run(Kind kind)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const EVP_MD* type = KindType(kind);
    // A step the library fails spoils the image's digest: it is then left
    // out, never handed on as if it were right.
    bool failed = !context || EVP_DigestInit_ex(context, type, nullptr) != 1;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this, kind] { return stopping || nextPiece[kind] < queueStart + queue.size(); });
        if (nextPiece[kind] >= queueStart + queue.size())
            break;  // stopping, with nothing left
        // Elements of a deque stay where they are while others are added
        // at the back, and this one leaves only once every worker is done.
        Piece& piece = queue[static_cast<size_t>(nextPiece[kind] - queueStart)];
        lock.unlock();
        std::string digest;
        bool imageFailed = false;
        if (piece.last) {
            digest = Final(context, failed);
            imageFailed = digest.empty();
            failed = !context || EVP_DigestInit_ex(context, type, nullptr) != 1;
        } else if (!failed) {
            failed = EVP_DigestUpdate(context, piece.bytes.data(), piece.bytes.size()) != 1;
        }
        lock.lock();
        if (piece.last) {
            const uint64_t ticket = imagesDone[kind]++;
            ImageDigests& result = results[ticket];
            (kind == kSha256 ? result.sha256 : kind == kMd5 ? result.md5 : result.sha1) = std::move(digest);
            result.failed = result.failed || imageFailed;
        }
        ++nextPiece[kind];
        ++piece.hashedBy;
        Recycle();
        changed.notify_all();
    }
    EVP_MD_CTX_free(context);
}

}  // namespace salvora
