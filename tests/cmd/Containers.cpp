/*
 * Builds test inputs byte for byte the same on every run, because the filler comes from a
 * generator with fixed seeds. Container appends pieces front to back, while Paged and WithoutApp0
 * reshape a finished string.
 */
#include "Containers.h"

#include <random>
#include <stdexcept>

namespace salvora {

std::string FillerText(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random() & 0xFF);
    // Replacing D8 with 00 cannot create a new pair.
    for (size_t i = 0; i + 1 < n; ++i)
        if (bytes[i] == '\xFF' && bytes[i + 1] == '\xD8')
            bytes[i + 1] = '\x00';
    if (n > 0 && bytes[n - 1] == '\xFF')
        bytes[n - 1] = '\x00';
    return bytes;
}

Container& Container::Filler(size_t n)
{
    // A new seed each time, so that no two fillers of one container share a seed.
    bytes += FillerText(n, seed++);
    return *this;
}

Container& Container::Zeros(size_t n)
{
    bytes.append(n, '\0');
    return *this;
}

Container& Container::At(size_t offset, const std::string& piece)
{
    if (offset < bytes.size())
        throw std::logic_error("pieces must be placed front to back");
    Filler(offset - bytes.size());
    return Put(piece);
}

Container& Container::Put(const std::string& piece)
{
    bytes += piece;
    return *this;
}

std::string Paged(const std::string& stream, size_t pageSize, size_t trailerSize, bool reverse)
{
    // pageSize must be larger than trailerSize: with a data size of 0 the loop below would never
    // advance.
    const size_t dataSize = pageSize - trailerSize;
    std::string trailer;
    while (trailer.size() < trailerSize)
        trailer += "\xFF\xD9";
    trailer.resize(trailerSize);

    std::string pages;
    for (size_t at = 0; at < stream.size(); at += dataSize) {
        std::string page = stream.substr(at, dataSize);
        // Only the last page can fall short and need filler.
        page += FillerText(dataSize - page.size(), static_cast<uint32_t>(at + 7));
        page += trailer;
        pages = reverse ? page + pages : pages + page;
    }
    return pages;
}

std::string WithoutApp0(const std::string& jpeg)
{
    if (jpeg.compare(0, 4, "\xFF\xD8\xFF\xE0") != 0)
        throw std::logic_error("no APP0 right after the start of image");
    // The big-endian length counts its own two bytes but not the marker: a length of 16 ends the
    // segment at offset 20.
    const size_t length = (static_cast<unsigned char>(jpeg[4]) << 8) | static_cast<unsigned char>(jpeg[5]);
    return jpeg.substr(0, 2) + jpeg.substr(4 + length);
}

}  // namespace salvora
