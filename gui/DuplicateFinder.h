#pragma once
// Finds the images of a run whose bytes are the same as an earlier one's.
// Only images of the same length are compared: by their SHA-256 when the
// run gave every one of them, else by reading their files (a quick digest
// first, then byte for byte). Meant for a thread of its own: it reads files
// and can take a while on a large run.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace salvora {

struct DuplicateCandidate {
    size_t item = 0;
    int number = 0;  ///< the earliest image of a set is the one with the lowest number
    uint64_t length = 0;
    std::string path;    ///< the file, as the file system takes it
    std::string sha256;  ///< empty when the run did not give it
};

/// The kept items of lengths met more than once: the candidates to compare.
/// lengths are by item.
std::vector<size_t> SameLengthItems(const std::vector<uint64_t>& lengths);

/// For each candidate that has the bytes of an earlier one (a lower number),
/// its item and that number. A file that cannot be read is nobody's
/// duplicate. Returns early, with what it found, when stop is set.
std::vector<std::pair<size_t, int>> FindDuplicates(std::vector<DuplicateCandidate> candidates,
                                                   const std::atomic<bool>& stop);

}  // namespace salvora
