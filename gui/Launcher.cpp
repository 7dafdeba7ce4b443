#include "Launcher.h"

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/utils.h>

namespace salvora {

namespace {

LaunchFunction& Current()
{
    static LaunchFunction launcher;
    return launcher;
}

}  // namespace

bool LaunchDefault(const wxString& path)
{
    if (Current())
        return Current()(path);
    // The desktop's default programs are reached through xdg-open: without
    // it nothing can be opened, and the user is told what to install.
    wxString searchPath, opener;
    if (!wxGetEnv("PATH", &searchPath) || !wxFindFileInPath(&opener, searchPath, "xdg-open")) {
        wxLogError("Opening files and folders needs the program xdg-open, which is not installed: install the "
                   "package xdg-utils (sudo apt install xdg-utils), or open this yourself:\n%s",
                   path);
        return false;
    }
    if (wxLaunchDefaultApplication(path))
        return true;
    wxLogError("No program could be started to open:\n%s", path);
    return false;
}

void SetLauncher(LaunchFunction launcher)
{
    Current() = std::move(launcher);
}

}  // namespace salvora
