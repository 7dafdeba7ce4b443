#include "EwfSegments.h"

#include <cstring>
#include <map>
#include <wx/dir.h>
#include <wx/filename.h>

#include "InputFile.h"

namespace salvora {

namespace {

constexpr uint8_t kEwfSignature[8] = {'E', 'V', 'F', 0x09, 0x0d, 0x0a, 0xff, 0x00};
constexpr uint8_t kEwf2Signature[8] = {'E', 'V', 'F', '2', 0x0d, 0x0a, 0x81, 0x00};
constexpr int64_t kFileHeaderSize = 13;  // signature, 1, segment number (16 bits), 0 (16 bits)
constexpr int64_t kSectionDescriptorSize = 76;
// A section chain longer than this is a loop in a forged file, not a segment.
constexpr int kMaxSections = 1 << 20;

bool IsDigit(wxUniChar c) { return c >= '0' && c <= '9'; }
bool IsUpper(wxUniChar c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(wxUniChar c) { return c >= 'a' && c <= 'z'; }

uint64_t LittleEndian(const uint8_t* p, int bytes)
{
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// The segment number an extension stands for: E01..E99, then EAA..EZZ,
// FAA..ZZZ (the same in lower case); Ex01..Ex99 for version 2 sets. 0 when
// the extension is none of these. byLetters tells the lettered form, which
// ordinary extensions can fall into by chance.
int SegmentOfExtension(const wxString& ext, bool& byLetters)
{
    byLetters = false;
    if (ext.length() == 4 && (ext[0] == 'E' || ext[0] == 'e') && (ext[1] == 'x' || ext[1] == 'X') &&
        IsDigit(ext[2]) && IsDigit(ext[3]))
        return static_cast<int>(ext[2].GetValue() - '0') * 10 + static_cast<int>(ext[3].GetValue() - '0');
    if (ext.length() != 3)
        return 0;
    const bool upper = IsUpper(ext[0]);
    if (!upper && !IsLower(ext[0]))
        return 0;
    const int first = static_cast<int>(ext[0].GetValue()) - (upper ? 'E' : 'e');
    if (first == 0 && IsDigit(ext[1]) && IsDigit(ext[2])) {
        const int n = static_cast<int>(ext[1].GetValue() - '0') * 10 + static_cast<int>(ext[2].GetValue() - '0');
        return n;
    }
    const auto letter = [&](wxUniChar c) { return upper ? IsUpper(c) : IsLower(c); };
    if (first < 0 || !letter(ext[1]) || !letter(ext[2]))
        return 0;
    const int base = upper ? 'A' : 'a';
    byLetters = true;
    return 100 + first * 676 + (static_cast<int>(ext[1].GetValue()) - base) * 26 +
           (static_cast<int>(ext[2].GetValue()) - base);
}

// The extension of segment n in the scheme of a given extension.
wxString ExtensionOfSegment(int n, const wxString& given)
{
    if (given.length() == 4)
        return wxString::Format("%c%c%02d", given[0], given[1], n);
    const bool upper = IsUpper(given[0]);
    if (n < 100)
        return wxString::Format("%c%02d", upper ? 'E' : 'e', n);
    const int j = n - 100;
    const int base = upper ? 'A' : 'a';
    return wxString::Format("%c%c%c", (upper ? 'E' : 'e') + j / 676, base + (j / 26) % 26, base + j % 26);
}

bool FileStartsWithSignature(const wxString& path)
{
    InputFile file;
    uint8_t head[8];
    return file.Open(path) && file.ReadAt(0, head, sizeof head) == 8 &&
           (HasEwfSignature(head, sizeof head) || HasEwf2Signature(head, sizeof head));
}

}  // namespace

bool HasEwfSignature(const uint8_t* bytes, size_t n)
{
    return n >= sizeof kEwfSignature && std::memcmp(bytes, kEwfSignature, sizeof kEwfSignature) == 0;
}

bool HasEwf2Signature(const uint8_t* bytes, size_t n)
{
    return n >= sizeof kEwf2Signature && std::memcmp(bytes, kEwf2Signature, sizeof kEwf2Signature) == 0;
}

bool HasEwfName(const wxString& path)
{
    bool byLetters;
    const wxString ext = wxFileName(path).GetExt();
    // Only the first segment's name is taken as a promise of the format: a
    // file called "notes.exe" is no evidence file.
    return SegmentOfExtension(ext, byLetters) == 1;
}

SegmentNames FindSegmentNames(const wxString& path)
{
    SegmentNames names;
    const wxFileName given(path);
    const wxString ext = given.GetExt();
    bool byLetters;
    names.givenSegment = SegmentOfExtension(ext, byLetters);
    if (names.givenSegment == 0) {
        names.paths.push_back(path);
        names.present.push_back(true);
        return names;
    }

    // Every file of the folder named like a segment of this set counts,
    // so a missing segment shows as a gap rather than as the end of the set.
    std::map<int, wxString> found;
    found[names.givenSegment] = path;
    wxDir folder(given.GetPath(wxPATH_GET_VOLUME).empty() ? wxString(".") : given.GetPath(wxPATH_GET_VOLUME));
    wxString entry;
    for (bool more = folder.IsOpened() && folder.GetFirst(&entry, wxEmptyString, wxDIR_FILES); more;
         more = folder.GetNext(&entry)) {
        const wxFileName candidate(given.GetPath(wxPATH_GET_VOLUME), entry);
        if (candidate.GetName() != given.GetName())
            continue;
        const wxString candidateExt = candidate.GetExt();
        if (candidateExt.length() != ext.length() || candidateExt[0] != ext[0])
            continue;
        bool lettered;
        const int n = SegmentOfExtension(candidateExt, lettered);
        // "img.EXE" reads as a lettered segment number too: only a file that
        // starts like a segment joins the set under such a name.
        if (n > 0 && (!lettered || FileStartsWithSignature(candidate.GetFullPath())))
            found[n] = candidate.GetFullPath();
    }
    const int last = found.rbegin()->first;
    for (int n = 1; n <= last; ++n) {
        const auto it = found.find(n);
        if (it != found.end()) {
            names.paths.push_back(it->second);
            names.present.push_back(true);
        } else {
            wxFileName missing(given);
            missing.SetExt(ExtensionOfSegment(n, ext));
            names.paths.push_back(missing.GetFullPath());
            names.present.push_back(false);
        }
    }
    return names;
}

bool SegmentMedia::operator==(const SegmentMedia& o) const
{
    return known == o.known && chunks == o.chunks && sectorsPerChunk == o.sectorsPerChunk &&
           bytesPerSector == o.bytesPerSector && sectors == o.sectors &&
           std::memcmp(setIdentifier, o.setIdentifier, sizeof setIdentifier) == 0;
}

namespace {

// The media values at the start of a volume or data section's body: chunk
// count, sectors per chunk, bytes per sector, sector count, and the set
// identifier further on.
SegmentMedia ReadSegmentMedia(InputFile& file, int64_t body, uint64_t sectionSize)
{
    SegmentMedia media;
    uint8_t values[80];
    if (sectionSize < kSectionDescriptorSize + sizeof values ||
        file.ReadAt(body, values, sizeof values) != static_cast<int64_t>(sizeof values))
        return media;
    media.known = true;
    media.chunks = static_cast<uint32_t>(LittleEndian(values + 4, 4));
    media.sectorsPerChunk = static_cast<uint32_t>(LittleEndian(values + 8, 4));
    media.bytesPerSector = static_cast<uint32_t>(LittleEndian(values + 12, 4));
    media.sectors = LittleEndian(values + 16, 8);
    std::memcpy(media.setIdentifier, values + 64, sizeof media.setIdentifier);
    return media;
}

}  // namespace

SegmentLayout ReadSegmentLayout(const wxString& path)
{
    SegmentLayout layout;
    InputFile file;
    uint8_t header[kFileHeaderSize];
    if (!file.Open(path) || file.ReadAt(0, header, sizeof header) != kFileHeaderSize ||
        !HasEwfSignature(header, sizeof header))
        return layout;
    layout.readable = true;
    layout.number = static_cast<int>(LittleEndian(header + 9, 2));
    const int64_t size = file.Length();

    int64_t at = kFileHeaderSize;
    for (int i = 0; i < kMaxSections; ++i) {
        uint8_t descriptor[kSectionDescriptorSize + 4];
        const int64_t got = file.ReadAt(at, descriptor, sizeof descriptor);
        if (got < kSectionDescriptorSize)
            break;  // the chain runs off the end of the file: cut short
        const char* type = reinterpret_cast<const char*>(descriptor);
        if (std::strncmp(type, "next", 16) == 0 || std::strncmp(type, "done", 16) == 0) {
            layout.whole = true;
            layout.lastOfSet = type[0] == 'd';
            break;
        }
        // "table2" is a copy of "table": counting both would count twice.
        if (std::strncmp(type, "table", 16) == 0 && got == static_cast<int64_t>(sizeof descriptor))
            layout.chunks += static_cast<int64_t>(LittleEndian(descriptor + kSectionDescriptorSize, 4));
        if (!layout.media.known &&
            (std::strncmp(type, "volume", 16) == 0 || std::strncmp(type, "data", 16) == 0))
            layout.media = ReadSegmentMedia(file, at + kSectionDescriptorSize, LittleEndian(descriptor + 24, 8));
        const uint64_t next = LittleEndian(descriptor + 16, 8);
        if (next <= static_cast<uint64_t>(at) || next > static_cast<uint64_t>(size))
            break;  // a section pointing backwards or past the end: damaged or cut short
        at = static_cast<int64_t>(next);
    }
    return layout;
}

}  // namespace salvora
