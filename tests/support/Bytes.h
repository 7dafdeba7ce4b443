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
/// "1462 1137 ...": the sizes of a list of files, for readable failures.
std::string Sizes(const std::vector<Bytes>& files);

}  // namespace salvora
