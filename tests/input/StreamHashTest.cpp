// A hash taken on its own thread gives the digest of the bytes handed over,
// in order, whatever the pieces and however far the reader runs ahead.

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "Bytes.h"
#include "StreamHash.h"

namespace salvora {

namespace {

Bytes DigestAtOnce(const char* algorithm, const Bytes& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), out, &size, EVP_get_digestbyname(algorithm), nullptr);
    return Bytes(out, out + size);
}

}  // namespace

TEST(StreamHash, GivesTheDigestOfTheWholeStream)
{
    Bytes data(40u << 20);  // more than the queue holds: the reader waits for the hasher
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 2654435761u >> 13);
    struct Case {
        const char* algorithm;
        size_t length;
        size_t piece;
    };
    const Case cases[] = {
        {"md5", 0, 1},                 // nothing handed over
        {"md5", 1000, 1},              // byte by byte
        {"md5", data.size(), 1u << 20},  // the evidence reader's blocks
        {"sha256", data.size() - 7, 65537},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.algorithm << ", " << c.length << " bytes in pieces of " << c.piece);
        const Bytes stream(data.begin(), data.begin() + long(c.length));
        StreamHash hash(c.algorithm);
        for (size_t at = 0; at < stream.size(); at += c.piece)
            hash.Add(stream.data() + at, std::min(c.piece, stream.size() - at));
        const std::vector<uint8_t> digest = hash.Finish();
        EXPECT_EQ(Bytes(digest.begin(), digest.end()), DigestAtOnce(c.algorithm, stream));
        EXPECT_EQ(hash.Finish(), digest) << "asked again";
    }
}

}  // namespace salvora
