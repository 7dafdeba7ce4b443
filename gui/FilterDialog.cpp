/*
 * Turns typed bounds on size, pixels and date into a ResultRanges, and shows existing ones in the
 * fields. The constructor fills the fields from the current ranges; OK runs Read, which hands each
 * non-empty field to its parser and then checks that no range runs backwards. OK closes the dialog
 * only when Read succeeds; otherwise the message appears in red and the input stays. Dates are
 * held as fixed-width EXIF text, which sorts in time order.
 */
#include "FilterDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace salvora {

namespace {

// A number (with a fraction when allowed) and the rest of the text, trimmed.
bool SplitNumber(const wxString& text, bool fraction, double& number, wxString& unit)
{
    const std::string s = wxString(text).Trim(true).Trim(false).utf8_string();
    size_t i = 0;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || (fraction && s[i] == '.')))
        ++i;
    // The text must start with a digit, so "-5" and ".5" are refused, as is "1.2.3". Without
    // fraction the scan stops at the point: "640.5" leaves ".5" in unit for the caller to refuse.
    if (i == 0 || s[0] == '.' || std::count(s.begin(), s.begin() + std::ptrdiff_t(i), '.') > 1)
        return false;
    number = std::strtod(s.substr(0, i).c_str(), nullptr);
    unit = wxString::FromUTF8(s.substr(i)).Trim(false);
    // A very long run of digits makes strtod return infinity.
    return std::isfinite(number);
}

bool FromDouble(double value, uint64_t& out)
{
    if (!(value >= 0) || value >= 1.8e19)
        return false;
    out = uint64_t(std::llround(value));
    return true;
}

// Puts dashes in the date part of a full EXIF text: "2019:05:02 12:25:00" becomes "2019-05-02
// 12:25:00", which ParseTakenDate reads back. Text of another length, such as an empty bound,
// passes through as it is.
wxString DateField(const std::string& exif)
{
    if (exif.size() != 19)
        return exif;
    return wxString::FromUTF8(exif.substr(0, 4) + "-" + exif.substr(5, 2) + "-" + exif.substr(8, 2) + exif.substr(10));
}

}  // namespace

bool ParseBytes(const wxString& text, uint64_t& bytes)
{
    double number = 0;
    wxString unit;
    if (!SplitNumber(text, true, number, unit))
        return false;
    // Case matters here: "K" is 1024 while "kB" and "KB" are 1000, and "mb" matches nothing. "1.5
    // MiB" gives 1.5 * 1048576 = 1572864.
    const struct {
        const char* name;
        double factor;
    } units[] = {{"", 1},          {"B", 1},           {"K", 1024.0},  {"KiB", 1024.0}, {"M", 1048576.0},
                 {"MiB", 1048576.0}, {"G", 1073741824.0}, {"GiB", 1073741824.0}, {"kB", 1e3}, {"KB", 1e3},
                 {"MB", 1e6},        {"GB", 1e9}};
    for (const auto& u : units)
        if (unit == u.name) {
            // Bytes are whole: a fraction needs a unit.
            if (u.factor == 1 && number != std::floor(number))
                return false;
            return FromDouble(number * u.factor, bytes);
        }
    return false;
}

bool ParsePixels(const wxString& text, uint64_t& pixels)
{
    double number = 0;
    wxString unit;
    if (!SplitNumber(text, true, number, unit))
        return false;
    if (unit.empty())
        return number == std::floor(number) && FromDouble(number, pixels);
    if (unit.CmpNoCase("MP") == 0)
        return FromDouble(number * 1e6, pixels);
    // The unit cannot be empty by now, so unit[0] exists. "640x480" arrives as 640 and "x480", and
    // ends as 640 * 480 = 307200.
    if (number != std::floor(number) || (unit[0] != 'x' && unit[0] != 'X'))
        return false;
    double height = 0;
    wxString rest;
    // SplitNumber trims, so "640 x 480" works too; "640x480x2" leaves "x2" in rest and is refused.
    if (!SplitNumber(unit.Mid(1), false, height, rest) || !rest.empty())
        return false;
    return FromDouble(number * height, pixels);
}

bool ParseTakenDate(const wxString& text, bool endOfDay, std::string& exif)
{
    const std::string s = wxString(text).Trim(true).Trim(false).utf8_string();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    char sep1 = 0, sep2 = 0;
    const int fields = std::sscanf(s.c_str(), "%4d%c%2d%c%2d%n", &year, &sep1, &month, &sep2, &day, &consumed);
    // %n gives the characters consumed. Asking for exactly 10 refuses short forms such as
    // "2019-5-2", and both separators must be the same.
    if (fields != 5 || sep1 != sep2 || (sep1 != '-' && sep1 != ':') || consumed != 10)
        return false;
    std::string rest = s.substr(size_t(consumed));
    if (rest.empty()) {
        if (endOfDay) {
            hour = 23;
            minute = 59;
            second = 59;
        }
    } else {
        int used = 0;
        if (std::sscanf(rest.c_str(), " %2d:%2d%n", &hour, &minute, &used) != 2)
            return false;
        rest = rest.substr(size_t(used));
        if (!rest.empty() && (std::sscanf(rest.c_str(), ":%2d%n", &second, &used) != 1 || size_t(used) != rest.size()))
            return false;
        // An end bound written to the minute takes in that whole minute: "12:25" becomes 12:25:59.
        if (rest.empty() && endOfDay)
            second = 59;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return false;
    char out[80];
    std::snprintf(out, sizeof out, "%04d:%02d:%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    exif = out;
    return true;
}

FilterDialog::FilterDialog(wxWindow* parent, const ResultRanges& current)
    : wxDialog(parent, wxID_ANY, "Filter the results")
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY, "Show only the images within these ranges; leave a field empty "
                                                 "for no bound."),
                0, wxALL, 10);
    auto* fields = new wxFlexGridSizer(4, 5, 8);
    // The box pointers are taken by reference, so each call sets two of the dialog's members.
    // Controls are created from left to right, which is also their tab order.
    const auto row = [this, fields](const wxString& label, wxTextCtrl*& from, wxTextCtrl*& to, const wxString& hint) {
        fields->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        from = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(150, -1));
        from->SetHint(hint);
        fields->Add(from, 1, wxEXPAND);
        fields->Add(new wxStaticText(this, wxID_ANY, "to"), 0, wxALIGN_CENTER_VERTICAL);
        to = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(150, -1));
        to->SetHint(hint);
        fields->Add(to, 1, wxEXPAND);
    };
    row("&Size from", minBytesBox, maxBytesBox, "e.g. 200 KiB");
    row("&Pixels from", minPixelsBox, maxPixelsBox, "e.g. 640x480");
    row("&Taken from", fromDateBox, toDateBox, "YYYY-MM-DD");
    // Columns 1 and 3 hold the text boxes; the labels between them keep their width.
    fields->AddGrowableCol(1);
    fields->AddGrowableCol(3);
    column->Add(fields, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    duplicatesBox = new wxCheckBox(this, wxID_ANY, "Only &duplicates: images with the same bytes as an earlier one");
    column->Add(duplicatesBox, 0, wxALL, 10);
    errorText = new wxStaticText(this, wxID_ANY, wxEmptyString);
    errorText->SetForegroundColour(*wxRED);
    column->Add(errorText, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* clear = new wxButton(this, wxID_CLEAR, "C&lear all");
    buttons->Add(clear, 0, wxRIGHT, 20);
    buttons->AddStretchSpacer();
    auto* ok = new wxButton(this, wxID_OK);
    ok->SetDefault();  // Enter in a field applies the ranges
    buttons->Add(ok, 0, wxRIGHT, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL));
    column->Add(buttons, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(column);

    // Zero and UINT64_MAX stand for no bound and leave the field empty, with its hint showing.
    // Other values appear as plain counts, so a size entered as 1.5 MiB comes back as 1572864.
    if (current.minBytes != 0)
        minBytesBox->ChangeValue(wxString::Format("%llu", (unsigned long long)current.minBytes));
    if (current.maxBytes != UINT64_MAX)
        maxBytesBox->ChangeValue(wxString::Format("%llu", (unsigned long long)current.maxBytes));
    if (current.minPixels != 0)
        minPixelsBox->ChangeValue(wxString::Format("%llu", (unsigned long long)current.minPixels));
    if (current.maxPixels != UINT64_MAX)
        maxPixelsBox->ChangeValue(wxString::Format("%llu", (unsigned long long)current.maxPixels));
    fromDateBox->ChangeValue(DateField(current.fromTaken));
    toDateBox->ChangeValue(DateField(current.toTaken));
    duplicatesBox->SetValue(current.duplicatesOnly);

    clear->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Clear(); });
    // Runs before wxDialog's own handling of OK, which Skip lets through to close the dialog.
    // Without Skip the dialog stays open. The ranges read here serve only as a check and are not
    // kept.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        ResultRanges ranges;
        wxString error;
        if (Read(ranges, error)) {
            event.Skip();
            return;
        }
        errorText->SetLabel(error);
        // The error label was empty when the dialog was first sized, so room must be made for the
        // message.
        Layout();
        Fit();
    }, wxID_OK);
    minBytesBox->SetFocus();
}

// Changes the controls only: the dialog stays open, and the emptied ranges still have to pass
// through OK.
void FilterDialog::Clear()
{
    for (wxTextCtrl* box : {minBytesBox, maxBytesBox, minPixelsBox, maxPixelsBox, fromDateBox, toDateBox})
        box->Clear();
    duplicatesBox->SetValue(false);
    errorText->SetLabel(wxEmptyString);
}

// Works on a local copy, so the caller's ranges are untouched when a field is refused.
bool FilterDialog::Read(ResultRanges& ranges, wxString& error) const
{
    ResultRanges r;
    // An empty field counts as read and leaves the default of ResultRanges in place; parse stores
    // any other value through its captured reference.
    const auto field = [&error](wxTextCtrl* box, const wxString& name, auto parse, const wxString& takes) {
        const wxString text = wxString(box->GetValue()).Trim(true).Trim(false);
        if (text.empty() || parse(text))
            return true;
        error = wxString::Format("%s: \"%s\" is not understood; write %s.", name, text, takes);
        return false;
    };
    const wxString sizes = "bytes, or a number with KiB, MiB or GiB (1.5 MiB)";
    const wxString pixels = "width x height (640x480), a number of pixels or megapixels (12 MP)";
    const wxString dates = "a date as 2019-05-02, with a time if you like (2019-05-02 12:25)";
    // The chain stops at the first field refused, so error names that one. The "to" date is parsed
    // as an end of day, so the same date in both boxes covers that whole day.
    if (!field(minBytesBox, "Size from", [&r](const wxString& t) { return ParseBytes(t, r.minBytes); }, sizes) ||
        !field(maxBytesBox, "Size to", [&r](const wxString& t) { return ParseBytes(t, r.maxBytes); }, sizes) ||
        !field(minPixelsBox, "Pixels from", [&r](const wxString& t) { return ParsePixels(t, r.minPixels); }, pixels) ||
        !field(maxPixelsBox, "Pixels to", [&r](const wxString& t) { return ParsePixels(t, r.maxPixels); }, pixels) ||
        !field(fromDateBox, "Taken from", [&r](const wxString& t) { return ParseTakenDate(t, false, r.fromTaken); },
               dates) ||
        !field(toDateBox, "Taken to", [&r](const wxString& t) { return ParseTakenDate(t, true, r.toTaken); }, dates))
        return false;
    if (r.minBytes > r.maxBytes) {
        error = "Size: the first bound is larger than the second.";
        return false;
    }
    if (r.minPixels > r.maxPixels) {
        error = "Pixels: the first bound is larger than the second.";
        return false;
    }
    // Comparing as text works because both dates are zero-padded from year to second. Empty bounds
    // are left out, since an empty string sorts before every date.
    if (!r.fromTaken.empty() && !r.toTaken.empty() && r.fromTaken > r.toTaken) {
        error = "Taken: the first date is later than the second.";
        return false;
    }
    r.duplicatesOnly = duplicatesBox->GetValue();
    ranges = r;
    return true;
}

}  // namespace salvora
