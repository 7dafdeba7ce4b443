#pragma once
// The trailer some phone makers append after a JPEG's end-of-image marker:
// data blocks, each beginning with a small header (two zero bytes, its type,
// the length of its name, the name), then a directory ("SEFH", a version,
// the number of entries, and for each entry its type, its distance back from
// the directory's first byte and its size), then the directory's length and
// the tag "SEFT". All numbers little-endian. Read backwards from its end: the
// length leads back to the directory, whose farthest entry leads back to the
// trailer's own start.

#include <cstddef>
#include <cstdint>
#include <string>

namespace salvora {

/// Bytes of a trailer's tail: the directory's length and the tag.
inline constexpr size_t kMakerTrailerTailBytes = 8;
/// Bytes a trailer's first look needs.
inline constexpr size_t kMakerTrailerStartBytes = 8;
/// The kind of a file's part that is its maker's trailer.
inline constexpr const char* kMakerTrailerPart = "maker's trailer";
/// The most entries a directory may hold to be followed.
inline constexpr uint32_t kMaxMakerTrailerEntries = 256;

/// Whether a trailer may begin with these bytes (n at least
/// kMakerTrailerStartBytes): a block header with a name of 1 to 256 bytes.
bool MakerTrailerMayStart(const uint8_t* data, size_t n);

/// Whether these bytes end in the trailer's closing tag.
bool EndsInMakerTrailerTag(const uint8_t* data, size_t n);

/// Reads [data, data + n) as one whole trailer ending in its tail: empty
/// when it is one (it may start as above, the length leads back to the directory's tag, the
/// directory's entries are whole, lie between the trailer's start and the
/// directory, begin with a block header, and the farthest begins at the
/// trailer's first byte); otherwise why not.
std::string CheckMakerTrailer(const uint8_t* data, size_t n);

}  // namespace salvora
