#pragma once
// The one road from a parsed command line to a run's settings, taken by both
// programs. Each program adds only its own start-up rules: the console
// program refuses a missing input and unusable segment sizes before it
// starts; the desktop program drops a missing input, shows every value in its
// window and refuses unusable ones when EXTRACT is pressed.

#include <vector>
#include <wx/string.h>

#include "ExtractionSettings.h"

class wxCmdLineParser;

namespace salvora {

/// A number option as the user gave it; the parser reads it as a long.
struct NumberOption {
    bool given = false;
    long value = 0;
};

/// What the command line said beyond the settings it filled in.
struct CommandLineValues {
    bool inputGiven = false;    ///< a non-empty first parameter
    bool outputGiven = false;   ///< a non-empty second parameter
    NumberOption blockSize;     ///< -b as typed (the setting holds it wrapped to 32 bits)
    NumberOption gapSize;       ///< -g as typed
    std::vector<wxString> problems;  ///< filter values that cannot be used, one message each
    bool resumeGiven = false;   ///< --resume: go on with an interrupted run
    wxString resumeReport;      ///< its report, normalised
    bool mergeGiven = false;    ///< --merge among the switches (it must come first, on its own road)
    bool hashGiven = false;     ///< --hash: the report's digests chosen
};

/// Which program's switch table the parser was given.
enum class SwitchSet { Console, Desktop };

/// "." and ".." resolved, "~" expanded, made absolute against the current folder.
wxString NormalisedPath(const wxString& path);

/// Fills settings from a parser that has parsed the command line with the
/// given program's table: the parameters as normalised paths (an empty
/// parameter names no file and leaves its path alone), the header type when
/// it is 0, 1 or 2 (others are ignored), the skip, segment and reverse
/// switches, the sizes wrapped to 32 bits as the settings store them (-1
/// becomes 4294967295), and for the console table also -c, -q, -p, the report
/// file (normalised), report-only and resume.
CommandLineValues ReadCommandLineSettings(const wxCmdLineParser& parser, SwitchSet set,
                                          ExtractionSettings& settings);

/// True when a number option given fits the 32-bit sizes as typed.
bool FitsSize(const NumberOption& option);

}  // namespace salvora
