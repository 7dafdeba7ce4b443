#include "ImageTrace.h"

namespace salvora {

ImageTrace::ImageTrace(DigestThread* digests) : thread(digests) {}

ImageTrace::~ImageTrace()
{
    // The thread hashes one image at a time: end this one even when nobody
    // asked for its digests, so the next image starts afresh.
    EndDigests();
    if (thread && !taken && !handedOn)
        thread->Drop(ticket);
}

void ImageTrace::Took(const uint8_t* data, size_t n, int64_t inputOffset)
{
    if (thread)
        thread->Add(data, n);
    if (!facts.Done())
        facts.Feed(data, n);
    // Pieces that follow each other in the input make one run.
    if (!runs.empty()) {
        ByteRun& last = runs.back();
        if (last.inputOffset + static_cast<int64_t>(last.length) == inputOffset) {
            last.length += n;
            outputLength += n;
            return;
        }
    }
    runs.push_back(ByteRun{inputOffset, static_cast<uint64_t>(n), outputLength});
    outputLength += n;
}

void ImageTrace::EndDigests()
{
    if (ended)
        return;
    ended = true;
    if (thread)
        ticket = thread->End();
    else
        taken = true;  // no digests to wait for: they stay empty
}

const wxString& ImageTrace::Sha256()
{
    EndDigests();
    if (!taken && !handedOn) {
        const ImageDigests digests = thread->Take(ticket);
        sha256 = wxString::FromAscii(digests.sha256.c_str());
        md5 = wxString::FromAscii(digests.md5.c_str());
        sha1 = wxString::FromAscii(digests.sha1.c_str());
        taken = true;
    }
    return sha256;
}

std::optional<uint64_t> ImageTrace::Finish(ImageRecord& record)
{
    EndDigests();
    record.runs = std::move(runs);
    runs.clear();
    record.facts = facts.Facts();
    record.headerBytes = facts.BytesRead();
    if (taken) {
        record.sha256 = sha256;
        record.md5 = md5;
        record.sha1 = sha1;
        return std::nullopt;
    }
    if (handedOn)
        return std::nullopt;
    handedOn = true;
    return ticket;
}

}  // namespace salvora
