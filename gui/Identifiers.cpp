#include "Identifiers.h"

#include <wx/utils.h>

namespace salvora {

// The values are those the library's new-identifier counter hands out when
// it is asked once per row, in this order, before anything else: it starts
// at 100 and the About dialog's splash timer comes first. They are written
// as constants because the static event tables of MainFrame and AboutDialog
// copy them while their own files are initialised, and C++ leaves the order
// of that initialisation across files open: an identifier drawn at run time
// could still be 0 when a table copies it.
const wxWindowID ID_SPLASH_TIMER = 100;
const wxWindowID ID_BROWSE_INPUT = 101;
const wxWindowID ID_BROWSE_OUTPUT = 102;
const wxWindowID ID_HEADER_ANY = 103;
const wxWindowID ID_HEADER_JFIF = 104;
const wxWindowID ID_HEADER_EXIF = 105;
const wxWindowID ID_SEGMENTED = 106;
const wxWindowID ID_SEGMENT_SIZE = 107;
const wxWindowID ID_GAP_SIZE = 108;
const wxWindowID ID_REVERSE = 109;
const wxWindowID ID_SQLITE = 110;
const wxWindowID ID_PROGRESS_TIMER = 111;
const wxWindowID ID_MESSAGE = 112;
const wxWindowID ID_WORKER = 113;
const wxWindowID ID_LAST = 114;
// The next multiple of 16 above ID_LAST: an About entry placed in a system
// window menu needs the low four bits of its identifier clear.
const wxWindowID ID_ABOUT_MENU = (ID_LAST + 16) / 16 * 16;

namespace {

// Takes the values above out of the library's counter as the program loads,
// before any other static object, so that no identifier drawn later (by the
// library or by us) collides with them.
struct CounterReservation {
    CounterReservation() { wxRegisterId(ID_ABOUT_MENU); }
};
CounterReservation reservation __attribute__((init_priority(200)));

}  // namespace

}  // namespace salvora
