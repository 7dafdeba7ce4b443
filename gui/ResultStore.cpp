/*
 * Holds a run's results packed in memory and gives them back one at a time. Add turns a record
 * into a fixed-size Packed plus its texts as bytes in chunks; repeated name stems and cameras go
 * into a shared table, and the records' runs into one common list. Record, Name and Taken undo
 * this through Unpack or GetText. The bytes do not say which text is which, so Unpack must read
 * them in the very order Add wrote them.
 */
#include "ResultStore.h"

#include <algorithm>
#include <cstring>

#include <wx/filename.h>

namespace salvora {

// A make of "Acme" with a model "ACME X1" gives "ACME X1"; with "X1" it gives "Acme X1". The last
// Strip removes the space left when either is empty.
wxString CameraText(const wxString& make, const wxString& model)
{
    const wxString m = wxString(make).Strip(wxString::both);
    const wxString n = wxString(model).Strip(wxString::both);
    if (!m.empty() && n.Lower().StartsWith(m.Lower()))
        return n;
    return (m + " " + n).Strip(wxString::both);
}

namespace {

constexpr size_t kChunkBytes = 64 * 1024;

// A text is kept in one of three forms, told by the two low bits of its
// length: UTF-8; lower-case hexadecimal digits two to a byte (the hashes);
// or, for the rare text UTF-8 cannot carry back unchanged, its characters
// as they are.
enum TextForm : uint64_t { kUtf8 = 0, kHex = 1, kWide = 2 };

// Seven bits to a byte, lowest first, the top bit set while more follow: 300 becomes AC 02, and a
// value below 128 takes one byte.
void PutNumber(std::string& out, uint64_t value)
{
    while (value >= 0x80) {
        out += char(uint8_t(value) | 0x80);
        value >>= 7;
    }
    out += char(uint8_t(value));
}

// in must stand at the start of a number from PutNumber, since only a byte with a clear top bit
// ends the loop.
uint64_t GetNumber(const uint8_t*& in)
{
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t byte = *in++;
        value |= uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return value;
    }
}

int HexDigit(wchar_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Upper-case digits are refused, because GetText writes lower case and the text would come
    // back changed.
    return -1;
}

bool IsLowerHex(const wxString& text)
{
    if (text.empty() || text.length() % 2 != 0)
        return false;
    return std::all_of(text.wc_str(), text.wc_str() + text.length(), [](wchar_t c) { return HexDigit(c) >= 0; });
}

// The number in front is the byte count times four plus the form: a hash of 64 digits takes 32
// bytes under the header 32 * 4 + 1 = 129, itself two bytes.
void PutText(std::string& out, const wxString& text, bool hexAllowed)
{
    if (hexAllowed && IsLowerHex(text)) {
        const size_t bytes = text.length() / 2;
        PutNumber(out, (uint64_t(bytes) << 2) | kHex);
        const wchar_t* digits = text.wc_str();
        for (size_t i = 0; i < bytes; ++i)
            out += char(HexDigit(digits[2 * i]) << 4 | HexDigit(digits[2 * i + 1]));
        return;
    }
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // Converted back to prove nothing is lost before this form is chosen.
    if (wxString::FromUTF8(utf8.data(), utf8.length()) == text) {
        PutNumber(out, (uint64_t(utf8.length()) << 2) | kUtf8);
        out.append(utf8.data(), utf8.length());
        return;
    }
    const size_t bytes = text.length() * sizeof(wchar_t);
    PutNumber(out, (uint64_t(bytes) << 2) | kWide);
    out.append(reinterpret_cast<const char*>(text.wc_str()), bytes);
}

// The text at in; in moves past it.
wxString GetText(const uint8_t*& in)
{
    const uint64_t header = GetNumber(in);
    const size_t bytes = size_t(header >> 2);
    const uint8_t* at = in;
    in += bytes;
    switch (header & 3) {
    case kHex: {
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        hex.reserve(2 * bytes);
        for (size_t i = 0; i < bytes; ++i) {
            hex += digits[at[i] >> 4];
            hex += digits[at[i] & 15];
        }
        return wxString::FromAscii(hex.data(), hex.size());
    }
    case kWide: {
        std::wstring wide(bytes / sizeof(wchar_t), L'\0');
        std::memcpy(&wide[0], at, bytes);
        return wxString(wide);
    }
    default:
        return wxString::FromUTF8(reinterpret_cast<const char*>(at), bytes);
    }
}

// 7 gives "00007.jpg"; a number above 99999 simply makes the suffix longer.
wxString NumberedSuffix(int number)
{
    return wxString::Format("%05i.jpg", number);
}

}  // namespace

struct ResultStore::Texts {
    wxString taken, sha256, md5, camera, name, reason;
};

// A text gets the same index each time. Once the table is full, only new texts get kNotShared, and
// Add then stores them with the record.
uint32_t ResultStore::Share(const wxString& text)
{
    const std::wstring key = text.ToStdWstring();
    const auto found = sharedIndex.find(key);
    if (found != sharedIndex.end())
        return found->second;
    if (shared.size() >= kMaxShared)
        return kNotShared;
    const uint32_t index = uint32_t(shared.size());
    shared.push_back(text);
    sharedIndex.emplace(key, index);
    return index;
}

uint64_t ResultStore::Append(const std::string& bytes)
{
    // A chunk is not filled past what it reserved, so appending never moves its bytes; a block
    // larger than kChunkBytes gets a chunk reserved to its size.
    if (chunks.empty() || chunks.back().capacity() - chunks.back().size() < bytes.size()) {
        chunks.emplace_back();
        chunks.back().reserve(std::max(kChunkBytes, bytes.size()));
    }
    std::string& chunk = chunks.back();
    // Chunk number in the upper 32 bits, offset in the lower: byte 100 of chunk 2 is 0x200000064.
    const uint64_t where = (uint64_t(chunks.size() - 1) << 32) | chunk.size();
    chunk.append(bytes);
    return where;
}

const uint8_t* ResultStore::At(uint64_t where) const
{
    return reinterpret_cast<const uint8_t*>(chunks[size_t(where >> 32)].data()) + uint32_t(where);
}

void ResultStore::Add(const ImageRecord& record)
{
    ++judged;
    const bool kept = !record.name.empty() && !record.wouldBeName &&
                      (record.fate == ImageFate::Kept || record.fate == ImageFate::WriteFailed);
    // A record not kept is listed when something judged it and said why.
    wxString reason = record.reason;
    if (!kept && record.wouldBeName && reason.empty())
        reason = "not written: the run wrote only its report";
    if (!kept && reason.empty())
        return;
    // notKeptCounted goes on past the limit, so it counts all records turned away with a reason
    // although only the first kListedNotKept are stored.
    if (!kept && ++notKeptCounted > kListedNotKept)
        return;

    Packed p{};
    p.headerOffset = record.headerOffset;
    p.length = record.length;
    p.number = record.number;
    p.embeddedIn = record.embeddedIn;
    p.duplicateOf = record.duplicateOf;
    p.pieces = uint8_t(std::clamp(record.rejoinedPieces, 0, 255));
    p.width = record.facts.width;
    p.height = record.facts.height;
    p.components = uint8_t(std::clamp(record.facts.components, 0, 255));
    p.decodes = uint8_t(record.decodes);
    p.flags = (record.complete ? kComplete : 0) | (record.stoppedAtMax ? kStoppedAtMax : 0) |
              (record.fate == ImageFate::WriteFailed ? kWriteFailed : 0) | (record.facts.hasFrame ? kHasFrame : 0) |
              (record.facts.progressive ? kProgressive : 0);

    p.stem = kNotShared;
    const wxString suffix = NumberedSuffix(record.number);
    // "disk00012.jpg" with number 12 is stored as the shared stem "disk" and the number. A kept
    // name that does not end in its number, or whose stem finds the table full, goes whole into
    // the texts.
    if (kept && record.number > 0 && record.name.length() > suffix.length() && record.name.EndsWith(suffix))
        p.stem = Share(record.name.Left(record.name.length() - suffix.length()));
    if (kept && p.stem == kNotShared)
        p.flags |= kNameInText;
    const wxString camera = CameraText(record.facts.cameraMake, record.facts.cameraModel);
    p.camera = Share(camera);
    if (p.camera == kNotShared)
        p.flags |= kCameraInText;

    std::string texts;
    PutText(texts, record.facts.exifDateTimeOriginal, false);
    PutText(texts, record.sha256, true);
    PutText(texts, record.md5, true);
    if (p.flags & kCameraInText)
        PutText(texts, camera, false);
    if (p.flags & kNameInText)
        PutText(texts, record.name, false);
    if (!kept)
        PutText(texts, reason, false);
    p.text = Append(texts);

    // Only the first kListedRuns runs are stored, while runCount keeps the record's own number;
    // firstRun must be taken before the insert.
    p.firstRun = runs.size();
    p.runCount = uint32_t(std::min<size_t>(record.runs.size(), UINT32_MAX));
    const size_t listed = std::min(record.runs.size(), kListedRuns);
    runs.insert(runs.end(), record.runs.begin(), record.runs.begin() + std::ptrdiff_t(listed));
    (kept ? items : others).push_back(p);
}

// Checks the kept items only, and only sets marks; the count returned is that of this call.
size_t ResultStore::MarkMissingFiles()
{
    size_t missing = 0;
    for (size_t item = 0; item < items.size(); ++item) {
        if (wxFileName::FileExists(Name(item)))
            continue;
        items[item].flags |= kMissing;
        ++missing;
    }
    return missing;
}

// Each GetText moves in to the next text, so one read too many or too few spoils all that follow;
// the flags and kept say which optional ones Add wrote.
ResultStore::Texts ResultStore::Unpack(const Packed& p, bool kept) const
{
    Texts t;
    const uint8_t* in = At(p.text);
    t.taken = GetText(in);
    t.sha256 = GetText(in);
    t.md5 = GetText(in);
    t.camera = (p.flags & kCameraInText) ? GetText(in) : shared[p.camera];
    if (p.flags & kNameInText)
        t.name = GetText(in);
    else if (p.stem != kNotShared)
        t.name = shared[p.stem] + NumberedSuffix(p.number);
    if (!kept)
        t.reason = GetText(in);
    return t;
}

ResultRecord ResultStore::Record(size_t item) const
{
    const Packed& p = Item(item);
    Texts t = Unpack(p, IsKept(item));
    ResultRecord r;
    r.name = std::move(t.name);
    r.number = p.number;
    r.headerOffset = p.headerOffset;
    r.length = p.length;
    r.complete = p.flags & kComplete;
    r.stoppedAtMax = p.flags & kStoppedAtMax;
    r.writeFailed = p.flags & kWriteFailed;
    r.decodes = DecodeVerdict(p.decodes);
    r.hasFrame = p.flags & kHasFrame;
    r.width = p.width;
    r.height = p.height;
    r.components = p.components;
    r.progressive = p.flags & kProgressive;
    r.camera = std::move(t.camera);
    r.taken = std::move(t.taken);
    r.sha256 = std::move(t.sha256);
    r.md5 = std::move(t.md5);
    r.embeddedIn = p.embeddedIn;
    r.duplicateOf = p.duplicateOf;
    r.pieces = p.pieces;
    // The same minimum as in Add, so the range ends where this record's runs end and not in the
    // next one's.
    const size_t listed = std::min<size_t>(p.runCount, kListedRuns);
    r.runs.assign(runs.begin() + std::ptrdiff_t(p.firstRun), runs.begin() + std::ptrdiff_t(p.firstRun + listed));
    r.runCount = p.runCount;
    r.kept = IsKept(item);
    r.reason = std::move(t.reason);
    r.missing = Missing(item);
    return r;
}

wxString ResultStore::Name(size_t item) const
{
    return Unpack(Item(item), IsKept(item)).name;
}

std::string ResultStore::Taken(size_t item) const
{
    // The date comes first among the texts and is never packed as digits.
    const uint8_t* in = At(Item(item).text);
    const uint64_t header = GetNumber(in);
    if ((header & 3) == kUtf8)
        return std::string(reinterpret_cast<const char*>(in), size_t(header >> 2));
    // GetNumber has already moved in past the header, so it is set back to the start for GetText.
    const wxString text = GetText(in = At(Item(item).text));
    return std::string(text.utf8_str());
}

}  // namespace salvora
