#pragma once
// What a report (and the filters) need to know of one image, gathered while
// the walk copies it (no second read of the input or of the output): the
// byte runs it came from, the hashes of the bytes written (on the run's
// digest thread) and what the image says of itself.

#include <cstdint>
#include <optional>
#include <vector>
#include <wx/string.h>

#include "DigestThread.h"
#include "ImageFactsReader.h"
#include "ImageRecord.h"
#include "ImageWalk.h"

namespace salvora {

class ImageTrace : public WalkObserver {
public:
    /// Without a digest thread the image is not hashed (filters that need
    /// only its facts and runs).
    explicit ImageTrace(DigestThread* digests);
    ~ImageTrace() override;
    ImageTrace(const ImageTrace&) = delete;
    ImageTrace& operator=(const ImageTrace&) = delete;

    void Took(const uint8_t* data, size_t n, int64_t inputOffset) override;

    /// Ends the hashes and moves runs and facts into the record, and the
    /// digests when they are known already. Otherwise it returns the ticket
    /// to take them from the digest thread with, later.
    std::optional<uint64_t> Finish(ImageRecord& record);

    /// The facts read so far (the walk has handed its bytes on).
    const ImageFacts& Facts() { return facts.Facts(); }
    /// The SHA-256 of what was taken; ends the hashing and waits for it: call
    /// after the walk, only where the hash is needed at once.
    const wxString& Sha256();

private:
    void EndDigests();

    DigestThread* thread;
    std::vector<ByteRun> runs;
    uint64_t outputLength = 0;
    ImageFactsReader facts;
    bool ended = false;
    uint64_t ticket = 0;
    bool taken = false;      // the digests are in sha256 and md5
    bool handedOn = false;   // the ticket went to whoever finished the trace
    wxString sha256, md5, sha1;
};

}  // namespace salvora
