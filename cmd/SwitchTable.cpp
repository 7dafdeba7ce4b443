#include "SwitchTable.h"

#include <wx/cmdline.h>

#include "CommandLineTable.h"
#include "Version.h"

namespace salvora {

using salvora::kRightsNotice;
using salvora::kVersionText;

wxString UsageLogo()
{
    return wxString(kVersionText) + ", command line app\n" + kRightsNotice + "\n";
}

void DescribeSwitches(wxCmdLineParser& parser)
{
    parser.SetDesc(ConsoleSwitchTable());
}

void ShowUsage(wxCmdLineParser& parser)
{
    // The usage line names the program after argv[0] without any extension,
    // so it reads "Salvoracmd" here, as the program is called on this system.
    parser.SetLogo(UsageLogo());
    parser.Usage();
}

}  // namespace salvora
