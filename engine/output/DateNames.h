#pragma once
// Names after the moment a photo was taken: its EXIF date and time read and
// checked, the name and folder made from it, and the file placed under it
// without ever replacing a file already there.

#include <cstdint>
#include <ctime>
#include <string>
#include <unordered_map>
#include <wx/string.h>

namespace salvora {

class OutputFile;

/// The moment an EXIF date names, where it is a real one.
struct PhotoMoment {
    bool valid = false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    long nanoseconds = 0;     ///< from the sub-second digits, where given
    bool hasOffset = false;   ///< the time-zone offset was given
    int offsetMinutes = 0;    ///< east of UTC
};

/// Reads "YYYY:MM:DD HH:MM:SS" (year 1 to 9999, a day the month has, hours
/// 0 to 23, minutes and seconds 0 to 59), the sub-second digits ("123") and
/// the offset ("+02:00"). A date that is not a real moment is not valid; a
/// sub-second or offset text that cannot be read is passed over.
PhotoMoment ReadPhotoMoment(const wxString& date, const wxString& subSeconds, const wxString& offset);

/// "YYYY-MM-DD_HH-MM-SS".
wxString MomentName(const PhotoMoment& moment);

/// The moment as a file time: with its offset, that moment; without one,
/// the date read as this machine's local time.
timespec MomentFileTime(const PhotoMoment& moment);

/// A folder name for a camera model: characters a file name cannot hold
/// (and leading dots) replaced; "unknown camera" for none.
wxString CameraFolderName(const wxString& model);

/// Names handed out in one run, so the same second's next photo starts
/// looking at the suffix after the last one taken.
using NameSuffixes = std::unordered_map<std::string, int>;

/// Gives the finished scratch file the name folder/stem.jpg, or with a
/// suffix (-2, -3, ...) where that is taken, never replacing a file; the
/// folder is made where it is missing. Returns the name, or an empty text
/// (why says why) when no name could be given.
wxString PlaceUnderName(OutputFile& out, const wxString& folder, const wxString& stem, NameSuffixes& suffixes,
                        wxString& why);

}  // namespace salvora
