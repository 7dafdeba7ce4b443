#pragma once
// Bytes as the engine tests build them: containers of fixtures and filler.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <wx/string.h>

namespace salvora {

using Bytes = std::vector<uint8_t>;

/// The file readers of FileBytes.h, for byte vectors: a missing file throws.
Bytes ReadFileBytes(const wxString& path);
void WriteFileBytes(const wxString& path, const Bytes& bytes);
Bytes FixtureBytes(const std::string& name);  // a file of tests/data

Bytes Concat(std::initializer_list<Bytes> parts);
Bytes Filler(size_t n, uint32_t seed);  // random bytes with no FF D8 in them
Bytes FromHex(const std::string& hex);  // "FF D8 FF E0 ..."
/// The image with `count` FF fill bytes put before its first `marker` (two
/// bytes) after the start of image, as encoders may pad; unchanged when the
/// marker is not there.
Bytes WithFill(Bytes image, const Bytes& marker, size_t count);
/// True when djpeg is installed and decodes the file without a warning.
bool DjpegDecodes(const wxString& path);
bool HaveDjpeg();
/// "1462 1137 ...": the sizes of a list of files, for readable failures.
std::string Sizes(const std::vector<Bytes>& files);

}  // namespace salvora
