// The report's digest thread: the same digests as hashing in one piece, image
// after image, taken later and in any order, and a walk faster than the
// hasher is held back, not lost. Each with MD5 (a report) and without it
// (duplicates alone need only SHA-256: one worker instead of two).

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

const char kAbcSha256[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const char kEmptySha256[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// With MD5 or without it: without, the MD5 stays empty.
class DigestThreadTest : public ::testing::TestWithParam<bool> {
protected:
    bool WithMd5() const { return GetParam(); }
    std::string Md5(const char* digest) const { return WithMd5() ? digest : ""; }
};

}  // namespace

TEST_P(DigestThreadTest, KnownDigestsImageAfterImage)
{
    DigestThread thread(WithMd5());
    const uint8_t abc[] = {'a', 'b', 'c'};
    thread.Add(abc, 1);
    thread.Add(abc + 1, 2);
    ImageDigests d = thread.Take(thread.End());
    EXPECT_EQ(d.sha256, kAbcSha256);
    EXPECT_EQ(d.md5, Md5("900150983cd24fb0d6963f7d28e17f72"));
    // An image with no bytes, then the same image again: nothing carried over.
    d = thread.Take(thread.End());
    EXPECT_EQ(d.sha256, kEmptySha256);
    EXPECT_EQ(d.md5, Md5("d41d8cd98f00b204e9800998ecf8427e"));
    thread.Add(abc, 3);
    d = thread.Take(thread.End());
    EXPECT_EQ(d.sha256, kAbcSha256);
    EXPECT_EQ(d.md5, Md5("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_FALSE(d.failed);
}

TEST_P(DigestThreadTest, TicketsTakenLaterOutOfOrderOrDropped)
{
    // The run ends images without waiting and takes their digests when the
    // records are published; an image nobody needs is dropped.
    DigestThread thread(WithMd5());
    const uint8_t abc[] = {'a', 'b', 'c'};
    thread.Add(abc, 3);
    const uint64_t first = thread.End();
    thread.Add(abc, 1);
    const uint64_t dropped = thread.End();
    const uint64_t empty = thread.End();
    thread.Drop(dropped);
    const ImageDigests none = thread.Take(empty);
    EXPECT_EQ(none.sha256, kEmptySha256);
    EXPECT_EQ(none.md5, Md5("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_TRUE(thread.Ready(first));
    const ImageDigests abcDigests = thread.Take(first);
    EXPECT_EQ(abcDigests.sha256, kAbcSha256);
    EXPECT_EQ(abcDigests.md5, Md5("900150983cd24fb0d6963f7d28e17f72"));
}

TEST_P(DigestThreadTest, MoreThanTheQueueHoldsIsHashedWhole)
{
    std::vector<uint8_t> image(48u << 20);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    DigestThread thread(WithMd5());
    for (size_t at = 0; at < image.size(); at += 1u << 20)
        thread.Add(image.data() + at, 1u << 20);
    const ImageDigests d = thread.Take(thread.End());
    EXPECT_EQ(d.sha256, OneShot(EVP_sha256(), image));
    EXPECT_EQ(d.md5, WithMd5() ? OneShot(EVP_md5(), image) : std::string());
}

INSTANTIATE_TEST_SUITE_P(DigestThread, DigestThreadTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "WithMd5" : "Sha256Only");
                         });

}  // namespace salvora
