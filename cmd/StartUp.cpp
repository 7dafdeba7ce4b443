#include "StartUp.h"

#include <cstdint>
#include <wx/cmdline.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "ExtractionRun.h"
#include "SwitchTable.h"

namespace {

constexpr StartUp kRun{true, 0};
constexpr StartUp kUsageShown{false, 0};
constexpr StartUp kRefused{false, 1};

// "." and ".." resolved, "~" expanded, made absolute against the current folder.
wxString NormalisedPath(const wxString& path)
{
    wxFileName name(path);
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_LONG);
    return name.GetFullPath();
}

// A number option as the user gave it; the parser reads it as a long.
struct SizeOption {
    bool given = false;
    long value = 0;
};

SizeOption ReadSize(const wxCmdLineParser& parser, const char* name)
{
    SizeOption option;
    option.given = parser.Found(name, &option.value);
    return option;
}

bool FitsSize(const SizeOption& option)
{
    return !option.given || (option.value >= 0 && option.value <= static_cast<long>(UINT32_MAX));
}

wxString Shown(const SizeOption& option, uint32_t stored)
{
    return option.given ? wxString::Format("%ld", option.value) : wxString::Format("%u", stored);
}

// A segmented run needs sizes that fit 32 bits as given (a negative number
// would wrap to a size near 4 GiB) and a gap smaller than the block; with
// anything else no segment has a usable byte and the run could only write
// empty or broken files.
bool SegmentSizesUsable(const ExtractionSettings& settings, const SizeOption& block, const SizeOption& gap)
{
    bool ordered;
    {
        wxLogNull quiet;  // the engine's own wording is replaced by the message below
        ordered = CheckSegmentSettings(settings);
    }
    if (ordered && FitsSize(block) && FitsSize(gap))
        return true;
    wxLogError("***Segment sizes not usable: block size %s, gap size %s.\n"
               "Both must be from 0 to 4294967295 bytes, and the block must be at least 2 bytes larger than the gap.\n",
               Shown(block, settings.segmentSize), Shown(gap, settings.gapSize));
    return false;
}

}  // namespace

StartUp ReadCommandLine(int argc, char** argv, ExtractionSettings& settings)
{
    wxCmdLineParser parser(argc, argv);
    DescribeSwitches(parser);
    int parsed;
    {
        // Only the log is off: the parser's complaints still reach standard
        // error through the message output, ahead of the usage text.
        wxLogNull quiet;
        parsed = parser.Parse(false);
    }
    if (parsed != 0 || parser.Found("h") || argc <= 1) {
        ShowUsage(parser);
        return kUsageShown;
    }

    // An empty first parameter names no file: without this check it would
    // become the current folder and pass as an input.
    if (parser.GetParamCount() >= 1 && !parser.GetParam(0).empty()) {
        const wxString input = NormalisedPath(parser.GetParam(0));
        if (!wxFileName::Exists(input, wxFILE_EXISTS_ANY)) {
            wxLogError("***Input file not found.\n%s\n", input);
            return kRefused;
        }
        settings.inputPath = input;
    }

    wxString output = "output.jpg";
    if (parser.GetParamCount() >= 2 && !parser.GetParam(1).empty())
        output = parser.GetParam(1);
    settings.outputPath = NormalisedPath(output);

    if (settings.inputPath.empty()) {
        wxLogError("***Input file name is required.\n");
        return kRefused;
    }

    // wxIsWritable alone would pass a writable regular file standing where
    // the folder should be; every output name would then fail to open.
    const wxString folder = wxFileName(settings.outputPath).GetPath(wxPATH_GET_VOLUME);
    if (!wxDirExists(folder) || !wxIsWritable(folder)) {
        wxLogError("***Output folder is not writable.\n%s\n", settings.outputPath);
        return kRefused;
    }

    if (parser.Found("c"))
        settings.completeOnly = true;
    if (parser.Found("q"))
        settings.quiet = true;
    if (parser.Found("h1"))
        settings.skipFirstHeader = true;
    if (parser.Found("h2"))
        settings.skipEverySecondHeader = true;
    if (parser.Found("r"))
        settings.reverseOrder = true;
    if (parser.Found("s"))
        settings.segmented = true;
    // Sizes are stored as unsigned 32-bit numbers, so -1 becomes 4294967295.
    const SizeOption block = ReadSize(parser, "b");
    if (block.given)
        settings.segmentSize = static_cast<uint32_t>(block.value);
    const SizeOption gap = ReadSize(parser, "g");
    if (gap.given)
        settings.gapSize = static_cast<uint32_t>(gap.value);
    long type;
    if (parser.Found("j", &type) && type >= Any && type <= EXIF)
        settings.headerType = static_cast<HeaderType>(type);

    if (settings.segmented && !SegmentSizesUsable(settings, block, gap))
        return kRefused;
    return kRun;
}
