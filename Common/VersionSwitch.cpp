/*
 * Builds the version line and looks for the switch in the raw arguments, past the program name.
 */
#include "VersionSwitch.h"

#include <cstring>

#include "Version.h"

namespace salvora {

std::string VersionLine(const char* programName)
{
    return std::string(programName) + " " + kVersionNumber + "\n";
}

bool AsksForVersion(int argc, const char* const* argv)
{
    for (int i = 1; i < argc && argv[i]; ++i) {
        // Whatever follows "--" is no switch, so a later "--version" does not count.
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--version") == 0)
            return true;
    }
    return false;
}

}  // namespace salvora
