#pragma once
// The results window's "Filter..." dialog: size, pixel and date ranges and
// duplicates, on top of the Show choice. Every field may stay empty; a field
// it cannot read is named with what it takes, and the dialog stays open.

#include <cstdint>
#include <string>

#include <wx/dialog.h>

#include "ResultsModel.h"

class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

namespace salvora {

/// A size: bytes ("1500"), or a number with a unit: KiB, MiB, GiB (K, M, G
/// the same), kB, MB, GB (thousands). False when it is none of these.
bool ParseBytes(const wxString& text, uint64_t& bytes);
/// Pixels: width x height ("640x480"), a count ("307200") or megapixels ("12 MP").
bool ParsePixels(const wxString& text, uint64_t& pixels);
/// A date taken: "2019-05-02", with a time "2019-05-02 12:25" or "12:25:00",
/// or as EXIF writes it ("2019:05:02 12:25:00"); in EXIF form. A date alone
/// is its first second, or its last with endOfDay.
bool ParseTakenDate(const wxString& text, bool endOfDay, std::string& exif);

class FilterDialog : public wxDialog {
public:
    FilterDialog(wxWindow* parent, const ResultRanges& current);

    wxTextCtrl* minBytesBox = nullptr;
    wxTextCtrl* maxBytesBox = nullptr;
    wxTextCtrl* minPixelsBox = nullptr;
    wxTextCtrl* maxPixelsBox = nullptr;
    wxTextCtrl* fromDateBox = nullptr;
    wxTextCtrl* toDateBox = nullptr;
    wxCheckBox* duplicatesBox = nullptr;
    wxStaticText* errorText = nullptr;

    /// The ranges the fields say; false with a message naming the field
    /// when one cannot be read or a range runs backwards.
    bool Read(ResultRanges& ranges, wxString& error) const;
    /// Empties every field.
    void Clear();
};

}  // namespace salvora
