#pragma once
// A run's report with what differs by nature between two runs of the same
// outcome taken out: the folder they ran in and their times, and, where the
// runs were started by different command lines, the command line.

#include <regex>
#include <string>
#include <wx/string.h>

#include "TempFolder.h"

namespace salvora {

inline std::string ComparableReport(const TempFolder& folder, const wxString& report, bool dropCommandLine)
{
    std::string text = folder.Read(report);
    const std::string root = folder / "";
    for (size_t at; (at = text.find(root)) != std::string::npos;)
        text.erase(at, root.size());
    if (dropCommandLine)
        text = std::regex_replace(text, std::regex("<command_line>[^<]*</command_line>"), "<command_line/>");
    text = std::regex_replace(text, std::regex("(start_time>|end_time=\")[0-9TZ:-]+"), "$1");
    return text;
}

}  // namespace salvora
