/*
 * Turns a photo's EXIF date text into a checked moment, then into a file name stem and a file
 * time, and links a finished scratch file under a name not yet in use. The date alone decides
 * whether a moment is valid; sub-seconds and offset only refine it. The name and time functions
 * don't look at the valid flag, so test it before calling them. Placement shares a suffix map
 * between calls, which spares a busy second from trying its taken names again.
 */
#include "DateNames.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <wx/filename.h>

#include "OutputFile.h"

namespace salvora {

namespace {

// On false, value may hold zero or the digits read so far, so only a true result makes it usable.
bool Digits(const std::string& s, size_t at, size_t n, int& value)
{
    if (at + n > s.size())
        return false;
    value = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

bool LeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysIn(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the date (proleptic Gregorian calendar).
int64_t DaysFromEpoch(int y, int m, int d)
{
    // Years are counted from March, so the leap day falls at the end and needs no special case.
    // 2000-03-01 gives era 5, yoe 0 and doy 0, hence 5 * 146097 - 719468 = 11017.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

PhotoMoment ReadPhotoMoment(const wxString& date, const wxString& subSeconds, const wxString& offset)
{
    PhotoMoment m;
    const std::string s = date.ToStdString();
    if (s.size() < 19 || s[4] != ':' || s[7] != ':' || s[10] != ' ' || s[13] != ':' || s[16] != ':')
        return m;
    if (!Digits(s, 0, 4, m.year) || !Digits(s, 5, 2, m.month) || !Digits(s, 8, 2, m.day) ||
        !Digits(s, 11, 2, m.hour) || !Digits(s, 14, 2, m.minute) || !Digits(s, 17, 2, m.second))
        return m;
    if (s.find_first_not_of(' ', 19) != std::string::npos)
        return m;
    // The month is range-checked before DaysIn uses it as a table index; keep this order.
    if (m.year < 1 || m.month < 1 || m.month > 12 || m.day < 1 || m.day > DaysIn(m.year, m.month) ||
        m.hour > 23 || m.minute > 59 || m.second > 59)
        return m;
    m.valid = true;

    std::string fraction = subSeconds.ToStdString();
    while (!fraction.empty() && fraction.back() == ' ')
        fraction.pop_back();
    if (!fraction.empty() && fraction.find_first_not_of("0123456789") == std::string::npos) {
        long nanos = 0;
        // Digits are a decimal fraction, padded or cut to nine places: "123" becomes 123000000.
        for (size_t i = 0; i < 9; ++i)
            nanos = nanos * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
        m.nanoseconds = nanos;
    }
    const std::string o = offset.ToStdString();
    int hours = 0, minutes = 0;
    if (o.size() >= 6 && (o[0] == '+' || o[0] == '-') && o[3] == ':' && Digits(o, 1, 2, hours) &&
        Digits(o, 4, 2, minutes) && hours <= 14 && minutes <= 59) {
        m.hasOffset = true;
        m.offsetMinutes = (o[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
    }
    return m;
}

wxString MomentName(const PhotoMoment& m)
{
    return wxString::Format("%04d-%02d-%02d_%02d-%02d-%02d", m.year, m.month, m.day, m.hour, m.minute, m.second);
}

timespec MomentFileTime(const PhotoMoment& m)
{
    timespec t{};
    if (m.hasOffset) {
        // Local time minus the offset is UTC: 12:00 at +02:00 gives 10:00.
        const int64_t seconds = DaysFromEpoch(m.year, m.month, m.day) * 86400 + m.hour * 3600 + m.minute * 60 +
                                m.second - int64_t(m.offsetMinutes) * 60;
        t.tv_sec = static_cast<time_t>(seconds);
    } else {
        struct tm local {};
        local.tm_year = m.year - 1900;
        local.tm_mon = m.month - 1;
        local.tm_mday = m.day;
        local.tm_hour = m.hour;
        local.tm_min = m.minute;
        local.tm_sec = m.second;
        // A negative value lets mktime work out whether daylight saving time applied on that date.
        local.tm_isdst = -1;
        t.tv_sec = mktime(&local);
    }
    t.tv_nsec = m.nanoseconds;
    return t;
}

wxString CameraFolderName(const wxString& model)
{
    wxString name;
    for (wxUniChar c : model)
        name += (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) ? wxUniChar('_') : c;
    name.Trim(true).Trim(false);
    // Runs after trimming, which can bring a dot to the front; ".." becomes "__", so the name
    // can't step out to the parent folder.
    for (size_t i = 0; i < name.length() && name[i] == '.'; ++i)
        name[i] = '_';
    return name.empty() ? wxString("unknown camera") : name;
}

wxString PlaceUnderName(OutputFile& out, const wxString& folder, const wxString& stem, NameSuffixes& suffixes,
                        wxString& why)
{
    // EEXIST is accepted because another process may make the folder between the check and mkdir.
    // Only the last path level is created.
    if (!wxFileName::DirExists(folder) && ::mkdir(folder.fn_str(), 0777) != 0 && errno != EEXIST) {
        why = wxString::Format("folder %s could not be made: %s", folder, std::strerror(errno));
        return wxString();
    }
    const std::string key = (folder + "/" + stem).ToStdString(wxConvUTF8);
    // A reference into the map, so each increment below is remembered; a new key starts at 0 and
    // is raised to 1, meaning no suffix.
    int& next = suffixes[key];
    if (next == 0)
        next = 1;
    for (;; ++next) {
        const wxString name =
            folder + "/" + stem + (next == 1 ? wxString() : wxString::Format("-%d", next)) + ".jpg";
        // The link itself tests whether the name is free, leaving no gap between check and use.
        // After stem.jpg succeeds, next stays at 2, and the following call begins with stem-2.jpg.
        if (out.LinkAsNew(name)) {
            ++next;
            return name;
        }
        if (errno != EEXIST) {
            why = wxString::Format("%s could not be made: %s", name, std::strerror(errno));
            return wxString();
        }
    }
}

}  // namespace salvora
