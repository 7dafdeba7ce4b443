/*
 * Detaches the process's mounts from the rest of the system before mounting anything.
 */
#include "PrivateMount.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace salvora {

std::string MountPrivately(const wxString& source, const wxString& target, const char* type, const char* options)
{
    // The order matters: without the recursive private flag, the new mount could still propagate
    // out. The first failure stops the chain, leaving its errno.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(source.fn_str(), target.fn_str(), type, 0, options) != 0)
        return "cannot mount " + source.ToStdString() + " (" + type + ") at " + target.ToStdString() + ": " +
               std::strerror(errno);
    return std::string();
}

}  // namespace salvora
