#pragma once
// Window identifiers of the desktop program, fixed values in one place:
// first the About dialog's splash timer, then the main window's identifiers
// in the order below. The runs ID_HEADER_ANY..ID_HEADER_EXIF and
// ID_SEGMENT_SIZE..ID_REVERSE are bound as ranges and must stay consecutive.
// Static event tables copy these when their own files are initialised, so
// they must be constants rather than values drawn at load time.

#include <wx/defs.h>

namespace salvora {

extern const wxWindowID ID_SPLASH_TIMER;
extern const wxWindowID ID_BROWSE_INPUT;
extern const wxWindowID ID_BROWSE_OUTPUT;
extern const wxWindowID ID_HEADER_ANY;
extern const wxWindowID ID_HEADER_JFIF;
extern const wxWindowID ID_HEADER_EXIF;
extern const wxWindowID ID_SEGMENTED;
extern const wxWindowID ID_SEGMENT_SIZE;
extern const wxWindowID ID_GAP_SIZE;
extern const wxWindowID ID_REVERSE;
extern const wxWindowID ID_SQLITE;
extern const wxWindowID ID_PROGRESS_TIMER;
extern const wxWindowID ID_MESSAGE;
extern const wxWindowID ID_WORKER;
extern const wxWindowID ID_LAST;
extern const wxWindowID ID_ABOUT_MENU;  ///< smallest multiple of 16 above ID_LAST

}  // namespace salvora
