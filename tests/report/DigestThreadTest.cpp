// The report's digest thread: the same digests as hashing in one piece, image
// after image, taken later and in any order, and a walk faster than the
// hasher is held back, not lost.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "DigestThread.h"

namespace salvora {

namespace {

std::string OneShot(const EVP_MD* type, const std::vector<uint8_t>& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, type, nullptr);
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

}  // namespace

TEST(DigestThread, KnownDigestsImageAfterImage)
{
    DigestThread thread;
    const uint8_t abc[] = {'a', 'b', 'c'};
    thread.Add(abc, 1);
    thread.Add(abc + 1, 2);
    ImageDigests d = thread.Take(thread.End());
    EXPECT_EQ(d.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(d.md5, "900150983cd24fb0d6963f7d28e17f72");
    // An image with no bytes, then the same image again: nothing carried over.
    d = thread.Take(thread.End());
    EXPECT_EQ(d.sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(d.md5, "d41d8cd98f00b204e9800998ecf8427e");
    thread.Add(abc, 3);
    EXPECT_EQ(thread.Take(thread.End()).md5, "900150983cd24fb0d6963f7d28e17f72");
}

TEST(DigestThread, TicketsTakenLaterOutOfOrderOrDropped)
{
    // The run ends images without waiting and takes their digests when the
    // records are published; an image nobody needs is dropped.
    DigestThread thread;
    const uint8_t abc[] = {'a', 'b', 'c'};
    thread.Add(abc, 3);
    const uint64_t first = thread.End();
    thread.Add(abc, 1);
    const uint64_t dropped = thread.End();
    const uint64_t empty = thread.End();
    thread.Drop(dropped);
    EXPECT_EQ(thread.Take(empty).md5, "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_TRUE(thread.Ready(first));
    EXPECT_EQ(thread.Take(first).md5, "900150983cd24fb0d6963f7d28e17f72");
}

TEST(DigestThread, MoreThanTheQueueHoldsIsHashedWhole)
{
    std::vector<uint8_t> image(48u << 20);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    DigestThread thread;
    for (size_t at = 0; at < image.size(); at += 1u << 20)
        thread.Add(image.data() + at, 1u << 20);
    const ImageDigests d = thread.Take(thread.End());
    EXPECT_EQ(d.sha256, OneShot(EVP_sha256(), image));
    EXPECT_EQ(d.md5, OneShot(EVP_md5(), image));
}

}  // namespace salvora
