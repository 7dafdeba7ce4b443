#include "Launcher.h"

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
