#include "SwitchTable.h"

#include <wx/cmdline.h>

#include "CommandLineTable.h"

namespace {

const char kVersionText[] = "Salvora Version 2.6";
const char kRightsNotice[] = "Copyright (C) 2026 Tarvel Software. All rights reserved.";

}  // namespace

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
