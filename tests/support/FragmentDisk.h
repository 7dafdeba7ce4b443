#pragma once
// A made-up disk of 4 KiB clusters holding photos stored in pieces, for the
// runs that rejoin them.

#include <cstddef>
#include <vector>

#include "Bytes.h"

namespace salvora {

/// The disk's cluster size.
constexpr size_t kFragmentCluster = 4096;

struct FragmentDisk {
    Bytes bytes;
    std::vector<Bytes> photos;  ///< in the order of their headers on the disk
};

/// 120 clusters of noise holding three photos: one in two pieces with text
/// between them, one whole, one whose second piece lies before its first.
FragmentDisk MakeFragmentDisk();

}  // namespace salvora
