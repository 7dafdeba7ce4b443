#pragma once
// What a report needs to know of one image, gathered while the walk copies
// it (no second read of the input or of the output): the byte runs it came
// from and the hashes of the bytes written.

#include <cstdint>
#include <memory>
#include <vector>
#include <wx/string.h>

#include "ImageFacts.h"
#include "ImageRecord.h"
#include "ImageWalk.h"

namespace salvora {

class ImageTrace : public WalkObserver {
public:
    ImageTrace();
    ~ImageTrace() override;
    ImageTrace(const ImageTrace&) = delete;
    ImageTrace& operator=(const ImageTrace&) = delete;

    void Took(const uint8_t* data, size_t n, int64_t inputOffset) override;

    /// Ends the hashes and moves runs, digests and facts into the record.
    void Finish(ImageRecord& record);

    /// The facts read so far (the walk has handed its bytes on).
    const ImageFacts& Facts() { return facts.Facts(); }
    /// The SHA-256 of what was taken so far, ended now: call once, after the walk.
    const wxString& Sha256();

private:
    struct Digests;
    std::unique_ptr<Digests> digests;
    std::vector<ByteRun> runs;
    uint64_t outputLength = 0;
    ImageFactsReader facts;
    wxString sha256;
    bool sha256Done = false;
};

}  // namespace salvora
