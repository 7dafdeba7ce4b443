#pragma once
// Inputs for the program: the fixture JPEGs buried in filler bytes, plainly
// or in pages with trailers, the way a database file stores them.

#include <cstdint>
#include <string>

namespace salvora {

/// Random bytes from a fixed seed that hold no JPEG header, not even across
/// their ends: no FF D8 inside, no FF as the last byte.
std::string FillerText(size_t n, uint32_t seed);

/// Builds a container from front to back.
class Container {
public:
    Container& Filler(size_t n);
    Container& Zeros(size_t n);
    /// Filler up to the offset, then the bytes there.
    Container& At(size_t offset, const std::string& bytes);
    Container& Put(const std::string& bytes);
    /// Where the next bytes will go.
    size_t Size() const { return bytes.size(); }
    const std::string& Bytes() const { return bytes; }

private:
    std::string bytes;
    uint32_t seed = 1;
};

/// Cuts the stream into pages of pageSize bytes, each ending in a trailer of
/// trailerSize bytes, written in stream order or in reverse. The trailers are
/// full of FF D9 pairs, so a trailer read as image data ends the image early.
std::string Paged(const std::string& stream, size_t pageSize, size_t trailerSize, bool reverse);

/// A JPEG with its APP0 segment removed: FF D8 FF DB..., a header that only
/// "any JPEG" accepts.
std::string WithoutApp0(const std::string& jpeg);

}  // namespace salvora
