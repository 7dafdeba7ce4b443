#pragma once
// A mount only the calling process and its children see: for tests that need
// a small or a real file system, run in a forked child, so nothing is left
// mounted when the child ends, even when it crashes.

#include <string>
#include <wx/string.h>

namespace salvora {

/// Gives the calling process a mount namespace of its own (nothing it mounts
/// propagates back) and mounts source at target as a file system of type
/// with options. Empty when it worked, else why not, with the system's
/// reason: the test then skips (mounting needs root and namespaces).
std::string MountPrivately(const wxString& source, const wxString& target, const char* type,
                           const char* options = nullptr);

}  // namespace salvora
