#pragma once
// Handing a file or folder to the desktop's default program. One seam, so the
// tests can see what would be opened without starting a viewer.

#include <functional>
#include <wx/string.h>

namespace salvora {

using LaunchFunction = std::function<bool(const wxString& path)>;

/// Opens path with the desktop's default application (a folder in the file
/// manager); logs an error and returns false when nothing could be started.
bool LaunchDefault(const wxString& path);

/// Replaces what LaunchDefault does; an empty function restores the desktop's.
void SetLauncher(LaunchFunction launcher);

}  // namespace salvora
