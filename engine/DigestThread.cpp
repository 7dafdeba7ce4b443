#include "DigestThread.h"

#include <openssl/evp.h>

namespace salvora {

namespace {

// Pieces waiting to be hashed, at most: the walk waits beyond this.
constexpr size_t kQueueLimit = 32u << 20;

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
    if (EVP_DigestFinal_ex(context, digest, &length) != 1)
        return std::string();
    return Hex(digest, length);
}

}  // namespace

DigestThread::DigestThread() : worker([this] { Run(); }) {}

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
    if (n == 0)
        return;
    Piece piece;
    piece.bytes.assign(data, data + n);
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return queuedBytes < kQueueLimit; });
    queuedBytes += n;
    queue.push_back(std::move(piece));
    lock.unlock();
    changed.notify_all();
}

ImageDigests DigestThread::End()
{
    std::unique_lock<std::mutex> lock(mutex);
    Piece end;
    end.last = true;
    ready = false;
    queue.push_back(std::move(end));
    changed.notify_all();
    changed.wait(lock, [this] { return ready; });
    return result;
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
        if (queue.empty())
            break;  // stopping, with nothing left
        Piece piece = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        if (piece.last) {
            ImageDigests digests{Final(sha256), Final(md5)};
            EVP_DigestInit_ex(sha256, EVP_sha256(), nullptr);
            EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
            lock.lock();
            result = std::move(digests);
            ready = true;
        } else {
            EVP_DigestUpdate(sha256, piece.bytes.data(), piece.bytes.size());
            EVP_DigestUpdate(md5, piece.bytes.data(), piece.bytes.size());
            lock.lock();
            queuedBytes -= piece.bytes.size();
        }
        changed.notify_all();
    }
    EVP_MD_CTX_free(sha256);
    EVP_MD_CTX_free(md5);
}

}  // namespace salvora
