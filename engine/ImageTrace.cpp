/*
 * Gathers hashes, header facts and source runs of one image while its bytes are being copied. Each
 * piece passes through Took in output order, since the digests depend on that order. Finish then
 * ends the digests and hands everything to the record, so it comes once, after the last piece.
 */
#include "ImageTrace.h"

#include <openssl/evp.h>

namespace salvora {

namespace {

wxString Hex(const unsigned char* bytes, unsigned n)
{
    static const char digits[] = "0123456789abcdef";
    std::string text(n * 2, '0');
    for (unsigned i = 0; i < n; ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 15];
    }
    return wxString::FromAscii(text.c_str());
}

// Ends the digest, so the context takes no more data afterwards; a failure gives an empty string.
wxString Final(EVP_MD_CTX* context)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context, digest, &length) != 1)
        return wxString();
    return Hex(digest, length);
}

}  // namespace

// The library's digests use the processor's SHA and AES-NI era instructions
// where it has them: hashing costs a fraction of writing the same bytes.
struct ImageTrace::Digests {
    EVP_MD_CTX* sha256 = EVP_MD_CTX_new();
    EVP_MD_CTX* md5 = EVP_MD_CTX_new();
    Digests()
    {
        EVP_DigestInit_ex(sha256, EVP_sha256(), nullptr);
        EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
    }
    ~Digests()
    {
        EVP_MD_CTX_free(sha256);
        EVP_MD_CTX_free(md5);
    }
};

ImageTrace::ImageTrace() : digests(std::make_unique<Digests>()) {}

// Defined here because unique_ptr can delete Digests only where that type is complete.
ImageTrace::~ImageTrace() = default;

void ImageTrace::Took(const uint8_t* data, size_t n, int64_t inputOffset)
{
    EVP_DigestUpdate(digests->sha256, data, n);
    EVP_DigestUpdate(digests->md5, data, n);
    if (!facts.Done())
        facts.Feed(data, n);
    // Pieces that follow each other in the input make one run.
    if (!runs.empty()) {
        ByteRun& last = runs.back();
        // After a run at offset 100 with length 50, a piece at 150 extends it, while one at 200
        // opens a new run whose output position is 50.
        if (last.inputOffset + static_cast<int64_t>(last.length) == inputOffset) {
            last.length += n;
            outputLength += n;
            return;
        }
    }
    runs.push_back(ByteRun{inputOffset, static_cast<uint64_t>(n), outputLength});
    outputLength += n;
}

void ImageTrace::Finish(ImageRecord& record)
{
    record.runs = std::move(runs);
    runs.clear();
    record.sha256 = Sha256();
    record.md5 = Final(digests->md5);
    record.facts = facts.Facts();
    record.headerBytes = facts.BytesRead();
}

const wxString& ImageTrace::Sha256()
{
    // A digest can be ended only once, so the text is kept and Finish gets the same value after an
    // earlier call.
    if (!sha256Done) {
        sha256 = Final(digests->sha256);
        sha256Done = true;
    }
    return sha256;
}

}  // namespace salvora
