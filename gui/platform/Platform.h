#pragma once
// The desktop program's contact with its platform, in one place: the About
// entry, the help viewer, the compiled-in pictures and icon, the busy
// cursor, desktop notices and the preferences folder, each in the form users
// of this platform expect.

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/fontenc.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>
#include <wx/string.h>

class wxFrame;
class wxHelpControllerBase;

namespace salvora {

// --- Window side (PlatformWindow.cpp) ----------------------------------------
/// The platform family named in the usage logo and the About build line
/// ("Linux" here, "Windows" on Windows).
wxString PlatformFamily();
/// "-x64", "-x86", "-arm64"...: the processor width of this build.
wxString ProcessorSuffix();
/// Adds the About entry where users of this platform look for it (a Help
/// menu here; the window menu on Windows), with the given identifier and label.
void AddAboutEntry(wxFrame* frame, int id, const wxString& label);
/// A picture compiled into the program, by its resource name
/// ("aboutback", "programiconbmp", "voltrix"); the null bitmap if unknown.
wxBitmap LoadPicture(const wxString& name);

/// Lets a window without a resize border be given a size smaller than its
/// content (whose panel scrolls); GTK otherwise grows it to the content.
void AllowSmallerThanContent(wxWindow* window);
/// The program's icon ("programicon").
wxIcon LoadProgramIcon();
/// The program's icon at 16, 32 and 48 pixels, for the main window (the
/// window manager picks the size its task bar and switcher need).
wxIconBundle LoadProgramIcons();
/// The help book named after the product: beside the program (the build
/// folder) or where an installation puts it, the product's data folder
/// relative to the program's folder; empty when neither has it.
wxString FindHelpBook(const wxString& programFolder, const wxString& productName);
/// The data folder of an installation, seen from the program's folder.
wxString ProgramDataFolder(const wxString& programFolder);
/// A file beside the program or in its data folder; empty when in neither.
wxString FindProgramFile(const wxString& programFolder, const wxString& fileName);
/// The help viewer with the help book found by FindHelpBook; its result says
/// whether the book was found.
wxHelpControllerBase* CreateHelpController();
bool InitHelpController(wxHelpControllerBase* controller, const wxString& programFolder,
                        const wxString& productName);

// --- Application side (PlatformApp.cpp) --------------------------------------
/// How the programs are called here ("Salvora" and "Salvoracmd"; with ".exe"
/// on Windows).
wxString ProgramFileName(const wxString& baseName);
/// The folder the program runs from.
wxString ProgramFolder();
/// The busy cursor shown during a run.
wxCursor LoadBusyCursor();
/// Shows a desktop notice; falls back to the library's generic notice where
/// no notification service runs. timeoutSeconds -1 means automatic. False
/// when the fallback was used: that popup lives only while the program runs
/// its event loop.
bool ShowNotice(const wxString& title, const wxString& message, int iconFlags, int timeoutSeconds);
/// How long the library's generic notice stays up with the automatic timeout.
int GenericNoticeSeconds();
/// The encoding read when a text file without a byte-order mark is not valid
/// UTF-8: the system's single-byte code page, Latin-1 where the locale has none.
wxFontEncoding FallbackTextEncoding();
/// Makes the configuration store use the folder where users of this platform
/// look for it ($XDG_CONFIG_HOME/Salvora/ here).
void PreparePreferencesLocation();
/// The preferences file of the product ($XDG_CONFIG_HOME/Salvora/Salvora.conf,
/// by default ~/.config/Salvora/Salvora.conf); empty when no home is known.
wxString PreferencesFilePath(const wxString& productName);

}  // namespace salvora
