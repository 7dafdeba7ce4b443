#include "InputFingerprint.h"

#include <algorithm>
#include <memory>
#include <openssl/evp.h>
#include <vector>

namespace salvora {

namespace {

constexpr int64_t kBlock = 64 * 1024;

void AddNumber(EVP_MD_CTX* hash, int64_t value)
{
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
    EVP_DigestUpdate(hash, bytes, sizeof bytes);
}

}  // namespace

wxString InputFingerprint(InputSource& input, int64_t length)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!hash || EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) != 1)
        return wxString();
    AddNumber(hash.get(), length);
    std::vector<uint8_t> block(kBlock);
    const int64_t offsets[] = {0, length / 4, length / 2, length / 4 * 3, std::max<int64_t>(0, length - kBlock)};
    for (const int64_t offset : offsets) {
        // A read that stops short (the end, a damaged stretch) is hashed as
        // far as it got, with the count.
        const int64_t wanted = std::min(kBlock, length - offset);
        int64_t got = 0;
        while (got < wanted) {
            const int64_t n = input.ReadAt(offset + got, block.data() + got, static_cast<size_t>(wanted - got));
            if (n <= 0)
                break;
            got += n;
        }
        AddNumber(hash.get(), offset);
        AddNumber(hash.get(), got);
        EVP_DigestUpdate(hash.get(), block.data(), static_cast<size_t>(got));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(hash.get(), digest, &size) != 1)
        return wxString();
    wxString text = "sha256:";
    for (unsigned int i = 0; i < size; ++i)
        text += wxString::Format("%02x", digest[i]);
    return text;
}

}  // namespace salvora
