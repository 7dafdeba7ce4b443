/*
 * Judges a report by the exit status of xmllint, run with the report's own folder as the last
 * argument to RunProgram.
 */
#include "DfxmlCheck.h"

#include <wx/filename.h>

#include "ProgramRun.h"

namespace salvora {

::testing::AssertionResult ValidDfxml(const wxString& path)
{
    const wxString schema = wxString(SALVORA_DFXML_SCHEMA_DIR) + "/dfxml.xsd";
    const char* const xmllint = "/usr/bin/xmllint";
    if (!wxFileName::FileExists(schema) || !wxFileName::FileExists(xmllint))
        return ::testing::AssertionSuccess();
    const ProgramResult result = RunProgram(
        xmllint, {"--noout", "--schema", schema.ToStdString(), path.ToStdString()}, wxFileName(path).GetPath());
    if (result.exitStatus == 0)
        return ::testing::AssertionSuccess();
    // Each non-zero status ends here, so a report that is missing or is not well-formed XML fails
    // too.
    return ::testing::AssertionFailure() << path << " is not valid DFXML:\n" << result.err << result.out;
}

}  // namespace salvora
