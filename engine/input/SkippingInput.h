#pragma once
// Reading on past bad sectors. A damaged disk answers a read over an
// unreadable sector with the bytes before it and then an error: taken as the
// end of the input, one bad sector would end the whole scan. The run reads
// through this layer, which finds where such a stretch ends, says so once,
// and lists it, so the search can go on after it.

#include <cstdint>
#include <vector>
#include <wx/string.h>

#include "InputSource.h"

namespace salvora {

class SkippingInput : public InputSource {
public:
    /// name: the input as the user named it, for the messages.
    SkippingInput(InputSource& inner, const wxString& name);

    /// Reads stop short where a stretch cannot be read; see ReadableFrom.
    /// A read the source fails as a whole (some file systems fail a long
    /// request over one bad block, or any request past a size) is tried
    /// again in halves, so every byte before the first that cannot be read
    /// comes out, and -1 means that the first byte itself cannot be read.
    int64_t ReadAt(int64_t offset, void* buffer, size_t n) override;

    /// The input ends here whatever the source says (its length when opened).
    void SetLength(int64_t length_) { length = length_; }

    /// Where reading can go on after a read that stopped short at offset:
    /// offset itself when the input ends there (or can be read there after
    /// all); otherwise the end of the unreadable stretch that starts there,
    /// found in sector steps that grow over a long stretch and narrowed down
    /// again to a sector, logged once and listed. A stretch is taken as one
    /// piece: readable sectors inside it are skipped with it.
    int64_t ReadableFrom(int64_t offset);

    /// The source's own unreadable stretches (read as zeros) and the ones
    /// skipped here, in offset order.
    std::vector<MediaRange> UnreadableRanges() const override;

    /// Reads spent finding where stretches end (tests bound the cost).
    int64_t ProbeCount() const { return probes; }

private:
    enum class Probe { Readable, Unreadable, End };
    Probe At(int64_t offset);

    InputSource& inner;
    wxString name;
    int64_t length = INT64_MAX;
    std::vector<MediaRange> skipped;  // in offset order, never overlapping
    int64_t probes = 0;
};

}  // namespace salvora
