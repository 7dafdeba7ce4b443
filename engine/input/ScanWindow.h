#pragma once
// A large read-ahead window over the input for the header search. The search
// steps through the file in 4096-byte blocks (its progress and cancel points);
// the window lets those blocks come from memory instead of one read each, and
// keeps the bytes after a header at hand when the search resumes there.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "InputSource.h"

namespace salvora {

class ScanWindow {
public:
    explicit ScanWindow(size_t capacity_ = 4u << 20) : capacity(capacity_) {}

    /// Points data at the input's bytes from position on and returns how many
    /// of the wanted bytes are there: fewer only where the input ends or a
    /// read failed.
    size_t View(InputSource& input, int64_t position, size_t want, const uint8_t*& data);

    /// Reads this many more bytes at a time from now on.
    void Widen(size_t extra) { capacity += extra; }

private:
    size_t capacity;
    // Not a vector: resizing one clears all 4 MiB on every run, which for a
    // small input costs more than the whole scan.
    std::unique_ptr<uint8_t[]> buffer;
    size_t size = 0;
    int64_t base = 0;
    size_t valid = 0;
    bool endsInput = false;  // nothing lies beyond base + valid
};

}  // namespace salvora
