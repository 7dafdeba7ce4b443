/*
 * Hashes a byte stream on a worker thread. Add copies each piece into a queue, Run takes the
 * pieces out in order and feeds them to OpenSSL, and Finish lets the queue drain, joins the worker
 * and returns the digest. One mutex and one condition variable serve both sides.
 */
#include "StreamHash.h"

#include <memory>
#include <openssl/evp.h>

namespace salvora {

namespace {
constexpr size_t kQueueLimit = 16u << 20;
}

StreamHash::StreamHash(const char* algorithm_) : algorithm(algorithm_)
{
    worker = std::thread([this] { Run(); });
}

StreamHash::~StreamHash()
{
    Finish();
}

void StreamHash::Add(const uint8_t* data, size_t n)
{
    if (n == 0)
        return;
    std::unique_lock<std::mutex> lock(mutex);
    // The limit is tested before the piece is counted, so the queue can pass it by one piece.
    changed.wait(lock, [this] { return queuedBytes < kQueueLimit; });
    std::vector<uint8_t> copy;
    if (!spare.empty()) {
        copy = std::move(spare.back());
        spare.pop_back();
    }
    // The copy is made unlocked so that the worker isn't held up meanwhile.
    lock.unlock();
    copy.assign(data, data + n);
    lock.lock();
    queuedBytes += n;
    queue.push_back(std::move(copy));
    changed.notify_all();
}

std::vector<uint8_t> StreamHash::Finish()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // The destructor calls Finish again, and a thread can be joined only once.
        if (finished)
            return digest;
        ending = true;
        changed.notify_all();
    }
    worker.join();
    finished = true;
    return digest;
}

void StreamHash::Run()
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    const EVP_MD* type = EVP_get_digestbyname(algorithm.c_str());
    bool good = context && type && EVP_DigestInit_ex(context.get(), type, nullptr) == 1;
    for (;;) {
        std::vector<uint8_t> piece;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return ending || !queue.empty(); });
            // Reached empty only once ending is set, so pieces still queued are hashed first.
            if (queue.empty())
                break;
            piece = std::move(queue.front());
            queue.pop_front();
        }
        // After a failure the loop still takes pieces out, or Add would wait forever on a full
        // queue.
        good = good && EVP_DigestUpdate(context.get(), piece.data(), piece.size()) == 1;
        const std::lock_guard<std::mutex> lock(mutex);
        // Counted down only after hashing, so the piece in work still counts towards the limit.
        queuedBytes -= piece.size();
        if (spare.size() < kQueueLimit / (1u << 20) + 2)
            spare.push_back(std::move(piece));
        changed.notify_all();
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    good = good && EVP_DigestFinal_ex(context.get(), out, &size) == 1;
    const std::lock_guard<std::mutex> lock(mutex);
    if (good)
        digest.assign(out, out + size);
}

}  // namespace salvora
