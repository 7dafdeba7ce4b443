/*
 * Copies a parsed command line into the run's settings and returns what a caller needs to check
 * it. Switches that are absent leave their settings as they were. The returned values keep the raw
 * numbers and note which paths were given, so FitsSize can judge a number that the settings hold
 * only in 32 bits.
 */
#include "CommandLineSettings.h"

#include <cstdint>
#include <wx/cmdline.h>
#include <wx/filename.h>

namespace salvora {

namespace {

NumberOption ReadNumber(const wxCmdLineParser& parser, const char* name)
{
    NumberOption option;
    option.given = parser.Found(name, &option.value);
    return option;
}

}  // namespace

// Makes the path absolute against the current folder, resolving "." and ".." and expanding "~".
wxString NormalisedPath(const wxString& path)
{
    wxFileName name(path);
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_LONG);
    return name.GetFullPath();
}

// An option that was not given passes. 4294967295 is the largest value accepted; 4294967296 and -1
// are refused.
bool FitsSize(const NumberOption& option)
{
    return !option.given || (option.value >= 0 && option.value <= static_cast<long>(UINT32_MAX));
}

CommandLineValues ReadCommandLineSettings(const wxCmdLineParser& parser, SwitchSet set,
                                          ExtractionSettings& settings)
{
    CommandLineValues values;
    // An empty parameter names no file: normalised it would become the
    // current folder and pass as a path.
    if (parser.GetParamCount() >= 1 && !parser.GetParam(0).empty()) {
        values.inputGiven = true;
        settings.inputPath = NormalisedPath(parser.GetParam(0));
    }
    if (parser.GetParamCount() >= 2 && !parser.GetParam(1).empty()) {
        values.outputGiven = true;
        settings.outputPath = NormalisedPath(parser.GetParam(1));
    }

    if (parser.Found("h1"))
        settings.skipFirstHeader = true;
    if (parser.Found("h2"))
        settings.skipEverySecondHeader = true;
    if (parser.Found("r"))
        settings.reverseOrder = true;
    if (parser.Found("s"))
        settings.segmented = true;
    values.blockSize = ReadNumber(parser, "b");
    // The cast wraps out-of-range input: 4294967296 would become 0. Check the raw value with
    // FitsSize before using the setting.
    if (values.blockSize.given)
        settings.segmentSize = static_cast<uint32_t>(values.blockSize.value);
    values.gapSize = ReadNumber(parser, "g");
    if (values.gapSize.given)
        settings.gapSize = static_cast<uint32_t>(values.gapSize.value);
    long type;
    // A number outside 0 to 2 is ignored without a message, and the header type stays as it was.
    if (parser.Found("j", &type) && type >= 0 && type <= 2)
        settings.headerType = static_cast<HeaderType>(type);

    // The desktop table has no -c, -q and -p (asking the parser for a switch it
    // does not know is an assertion): its window has its own check box.
    if (set == SwitchSet::Console) {
        if (parser.Found("c"))
            settings.completeOnly = true;
        if (parser.Found("q"))
            settings.quiet = true;
        if (parser.Found("p"))
            settings.progressBar = true;
        wxString report;
        if (parser.Found("R", &report) && !report.empty())
            settings.reportPath = NormalisedPath(report);
        if (parser.Found("n"))
            settings.reportOnly = true;
        wxString resume;
        if (parser.Found("u", &resume) && !resume.empty()) {
            values.resumeGiven = true;
            // A path from -R wins: with -u alone the run's report is the resumed one, while with
            // both the two paths stay separate.
            if (settings.reportPath.empty())
                settings.reportPath = NormalisedPath(resume);
            values.resumeReport = NormalisedPath(resume);
        }
    }
    return values;
}

}  // namespace salvora
