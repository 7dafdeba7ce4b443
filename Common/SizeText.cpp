/*
 * Reads and writes byte sizes and picture dimensions. Both parsers rest on ParseDigits, and they
 * set their results only on success.
 */
#include "SizeText.h"

#include <cctype>

namespace salvora {

namespace {

// Digits only, no sign, no spaces; false past 64 bits.
bool ParseDigits(const wxString& text, uint64_t& value)
{
    // The largest 64-bit value has 20 digits; leading zeros count towards the length.
    if (text.empty() || text.length() > 20)
        return false;
    uint64_t v = 0;
    for (const wxUniChar c : text) {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(c.GetValue() - '0');
        // Tested before the multiplication, as an unsigned overflow would wrap round unnoticed.
        if (v > (UINT64_MAX - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

}  // namespace

bool ParseByteSize(const wxString& text, uint64_t& bytes)
{
    wxString digits = text;
    unsigned shift = 0;
    if (!digits.empty()) {
        switch (static_cast<char>(std::toupper(static_cast<int>(digits.Last().GetValue() & 0x7F)))) {
        case 'K': shift = 10; break;
        case 'M': shift = 20; break;
        case 'G': shift = 30; break;
        default: break;
        }
        // The mask above can make a non-ASCII character look like a suffix; it is left in place
        // here, so ParseDigits refuses the text.
        if (shift != 0 && digits.Last().GetValue() < 0x80)
            digits.RemoveLast();
    }
    uint64_t value;
    // The shift must not push bits out: "64K" gives 65536, but "17179869184G" would need 2^64 and
    // is refused.
    if (!ParseDigits(digits, value) || value == 0 || value > (UINT64_MAX >> shift))
        return false;
    bytes = value << shift;
    return true;
}

bool ParsePixels(const wxString& text, uint32_t& width, uint32_t& height)
{
    // Splits at the first small x, so "1x2x3" fails on "2x3".
    const int x = text.Find('x');
    if (x == wxNOT_FOUND)
        return false;
    uint64_t w, h;
    if (!ParseDigits(text.Left(static_cast<size_t>(x)), w) || !ParseDigits(text.Mid(static_cast<size_t>(x) + 1), h))
        return false;
    if (w == 0 || h == 0 || w > 65535 || h > 65535)
        return false;
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    return true;
}

wxString ByteSizeText(uint64_t bytes)
{
    static const struct { unsigned shift; char suffix; } units[] = {{30, 'G'}, {20, 'M'}, {10, 'K'}};
    // The largest unit that divides evenly wins: 1572864 is no whole number of M and becomes
    // "1536K". Zero would divide by all of them, so it is excluded.
    for (const auto& unit : units)
        if (bytes != 0 && bytes % (uint64_t(1) << unit.shift) == 0)
            return wxString::Format("%llu%c", static_cast<unsigned long long>(bytes >> unit.shift), unit.suffix);
    return wxString::Format("%llu", static_cast<unsigned long long>(bytes));
}

}  // namespace salvora
