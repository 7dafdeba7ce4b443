#pragma once
// The Sleuth Kit's disk image, read through the run's input: the library's
// volume and file system readers see an evidence set, a split image or a
// failing disk exactly as the carving does.

#include <cstdint>

#include "InputSource.h"

struct TSK_IMG_INFO;

namespace salvora {

/// Owns one image-info object of the library whose reads go to an
/// InputSource. A read the source fails is retried sector by sector; a
/// sector that cannot be read is handed out as zeros, and counted.
class TskImage {
public:
    TskImage(InputSource& source, int64_t length);
    ~TskImage();
    TskImage(const TskImage&) = delete;
    TskImage& operator=(const TskImage&) = delete;

    /// Null when the library refused to make it.
    TSK_IMG_INFO* Info() const { return info; }
    /// Sectors read as zeros so far.
    int64_t UnreadableSectors() const;

private:
    TSK_IMG_INFO* info = nullptr;
};

}  // namespace salvora
