#pragma once
// What a run learns of one image from its markers, as records carry it.

#include <cstdint>

#include <wx/string.h>

namespace salvora {

// Facts about one recovered JPEG read from its marker structure before the
// first scan: the frame header, whether the first scan header fits it, and a
// few EXIF fields. The bytes come from a damaged or forged source, so every
// field is read with bounds checks and a field that cannot be read is left
// empty; the strings hold printable ASCII only, at most 256 characters.

struct ImageFacts {
    uint8_t headerMarker = 0;  // the byte after FF D8 FF (E0, E1, DB, ...; FF for a fill byte there)
    bool hasFrame = false;     // a frame header SOFn with its fixed fields, met before the first scan
    uint8_t frameMarker = 0;   // its marker byte
    uint16_t width = 0, height = 0;
    int components = 0;
    bool progressive = false;  // SOF2, SOF6, SOF10, SOF14
    // The first scan header came before any entropy-coded data, its length
    // fits its component count (1 to 4), and its components are the frame's;
    // the frame header's length fits its own component count.
    bool scanAgrees = false;
    wxString exifDateTimeOriginal;    // as written: "YYYY:MM:DD HH:MM:SS"
    wxString exifSubSecTimeOriginal;  // its fraction of a second, as written: "123"
    wxString exifOffsetTimeOriginal;  // its offset from UTC, as written: "+02:00"
    wxString cameraMake, cameraModel;
};

bool operator==(const ImageFacts& a, const ImageFacts& b);
inline bool operator!=(const ImageFacts& a, const ImageFacts& b) { return !(a == b); }

}  // namespace salvora
