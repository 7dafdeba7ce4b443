// The application side of the platform layer on Linux: program names without
// ".exe", the stock wait cursor, notices that still appear without a
// notification service, and the preferences under the XDG configuration folder.

#include "Platform.h"

#include <wx/filename.h>
#include <wx/notifmsg.h>
#include <wx/generic/notifmsg.h>
#include <wx/intl.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace salvora {

wxString ProgramFileName(const wxString& baseName)
{
    return baseName;
}

wxString ProgramFolder()
{
    return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath(wxPATH_GET_VOLUME);
}

wxCursor LoadBusyCursor()
{
    return wxCursor(wxCURSOR_WAIT);
}

bool ShowNotice(const wxString& title, const wxString& message, int iconFlags, int timeoutSeconds)
{
    // The native notice goes through a desktop notification service and fails
    // at once where none runs (a bare X session, a kiosk, CI).
    wxNotificationMessage native(title, message, nullptr, iconFlags);
    if (native.Show(timeoutSeconds))
        return true;
    // The library's own popup window; it stays up after this object is gone.
    wxGenericNotificationMessage generic(title, message, nullptr, iconFlags);
    generic.Show(timeoutSeconds);
    return false;
}

int GenericNoticeSeconds()
{
    // The library's automatic timeout for its own popup (its accessor is not
    // exported by this build of the library).
    return 3;
}

wxFontEncoding FallbackTextEncoding()
{
    // Under a UTF-8 or plain "C" locale the system encoding cannot read what
    // failed as UTF-8; Latin-1 reads every byte as it stands.
    const wxFontEncoding system = wxLocale::GetSystemEncoding();
    switch (system) {
    case wxFONTENCODING_UTF8:
    case wxFONTENCODING_DEFAULT:
    case wxFONTENCODING_SYSTEM:
    case wxFONTENCODING_MAX:
        return wxFONTENCODING_ISO8859_1;
    default:
        return system;
    }
}

void PreparePreferencesLocation()
{
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
}

wxString PreferencesFilePath(const wxString& productName)
{
    // $XDG_CONFIG_HOME when it is set to an absolute path, ~/.config otherwise.
    wxString base;
    if (!wxGetEnv("XDG_CONFIG_HOME", &base) || !wxIsAbsolutePath(base)) {
        const wxString home = wxGetHomeDir();
        if (home.empty() || !wxIsAbsolutePath(home))
            return wxString();
        base = home + "/.config";
    }
    wxFileName file(base, productName + ".conf");
    file.AppendDir(productName);
    return file.GetFullPath();
}

}  // namespace salvora
