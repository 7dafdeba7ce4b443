/*
 * Turns files, hex text and seeded random numbers into the byte vectors that tests join into
 * inputs. The file functions pass through the string readers and writers of FileBytes.h, so their
 * errors come from there. The builders return new vectors and share no state.
 */
#include "Bytes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>

#include "FileBytes.h"

namespace salvora {

namespace {

Bytes AsBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

}  // namespace

Bytes ReadFileBytes(const wxString& path)
{
    return AsBytes(ReadBytes(path));
}

void WriteFileBytes(const wxString& path, const Bytes& bytes)
{
    WriteBytes(path, std::string(bytes.begin(), bytes.end()));
}

Bytes FixtureBytes(const std::string& name)
{
    return AsBytes(ReadFixture(name));
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Filler(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes(n);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    // One pass is enough: the 00 written is neither FF nor D8, so it cannot form a new pair. FF FF
    // D8 becomes FF FF 00.
    for (size_t i = 0; i + 1 < n; ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xD8)
            bytes[i + 1] = 0x00;
    return bytes;
}

Bytes FromHex(const std::string& hex)
{
    Bytes bytes;
    std::string digits;
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    // Digits pair up wherever the separators stood, and an odd last digit is dropped: "FF D" gives
    // the single byte FF.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string Sizes(const std::vector<Bytes>& files)
{
    std::string text;
    for (const Bytes& f : files)
        text += (text.empty() ? "" : " ") + std::to_string(f.size());
    return text;
}

}  // namespace salvora

namespace salvora {

Bytes WithFill(Bytes image, const Bytes& marker, size_t count)
{
    // The image must hold at least two bytes for this start to be valid. With count 2, a marker FF
    // C0 becomes FF FF FF C0.
    const auto at = std::search(image.begin() + 2, image.end(), marker.begin(), marker.end());
    if (at != image.end())
        image.insert(at, count, 0xFF);
    return image;
}

bool HaveDjpeg()
{
    return std::system("command -v djpeg >/dev/null 2>&1") == 0;
}

bool DjpegDecodes(const wxString& path)
{
    const std::string command = "djpeg -outfile /dev/null '" + path.ToStdString() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

}  // namespace salvora
