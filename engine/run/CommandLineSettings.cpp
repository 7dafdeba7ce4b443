/*
 * Turns a parsed command line into the settings of a run. ReadCommandLineSettings takes the paths
 * and the switches both programs share, then, for the console alone, the report, digest, filter,
 * part, thread and resume switches. The helpers write into the same ExtractionSettings, and a
 * switch that is not given leaves its setting as it was. Console values that do not parse add a
 * message to problems and reading goes on, so one call can report several. Order matters: some
 * checks look at settings that earlier steps have filled.
 */
#include "CommandLineSettings.h"

#include <cstdint>
#include <wx/arrstr.h>
#include <wx/cmdline.h>
#include <wx/filename.h>

#include "PartRun.h"
#include "SizeText.h"

namespace salvora {

namespace {

// The upper bound for --threads, which its error message prints too; it is a long to match both
// the parsed value and the %ld there.
constexpr long kMostThreads = 1024;

// Found leaves option.value alone when the switch is missing, so given tells a default from a
// typed number. The range is not judged here but by FitsSize.
NumberOption ReadNumber(const wxCmdLineParser& parser, const char* name)
{
    NumberOption option;
    option.given = parser.Found(name, &option.value);
    return option;
}

// N or N,SIZE: a count above 0, and optionally a size above 0.
bool ParseCountAndSize(const wxString& text, uint64_t& count, uint64_t& size)
{
    // Without a comma BeforeFirst returns the whole text, so "4096" is all count. The digit test
    // is needed because the conversion also takes a sign: "-1" would wrap round to a huge count.
    const wxString first = text.BeforeFirst(',');
    unsigned long long value = 0;
    if (first.empty() || !first.ToULongLong(&value) || value == 0 || first.find_first_not_of("0123456789") != wxString::npos)
        return false;
    // Starts from the caller's size, so a count given alone keeps the size already set.
    uint64_t bytes = size;
    if (text.Contains(",") && !ParseByteSize(text.AfterFirst(','), bytes))
        return false;
    // Both results are written only once both halves have passed; "4096,x" must not change the
    // count and leave the size.
    count = value;
    size = bytes;
    return true;
}

// --hash: digest names, comma-separated, in any case and order ("sha-256"
// as well as "sha256"); false with the message for anything else.
bool ParseReportHashes(const wxString& text, unsigned& hashes, wxString& problem)
{
    // The names are gathered apart from hashes and replace it at the end: a list of md5 alone
    // drops digests chosen before, a name given twice counts once, and a bad name changes nothing.
    unsigned chosen = 0;
    // The '\0' turns off wxSplit's escape character, so a backslash is an ordinary character of a
    // name.
    wxArrayString items = wxSplit(text, ',', '\0');
    // Splitting an empty text gives no items, and the loop would then accept a choice of no
    // digest. One empty item sends it to the error instead.
    if (items.empty())
        items.push_back(wxString());
    for (const wxString& item : items) {
        const wxString name = item.Lower();
        if (name == "sha256" || name == "sha-256")
            chosen |= kHashSha256;
        else if (name == "sha1" || name == "sha-1")
            chosen |= kHashSha1;
        else if (name == "md5")
            chosen |= kHashMd5;
        else {
            problem = "--hash " + text + ": " + (item.empty() ? wxString("an empty name") : "\"" + item + "\"") +
                      " is not a digest the report can list: give sha256, sha1 or md5, or a comma list of them "
                      "(for instance sha256,md5).";
            return false;
        }
    }
    hashes = chosen;
    return true;
}

// Rejoining images stored in pieces: -F, its cluster size and its bounds.
void ReadFragmentSwitches(const wxCmdLineParser& parser, ExtractionSettings& settings,
                          std::vector<wxString>& problems)
{
    if (parser.Found("F"))
        settings.fragments = true;
    wxString text;
    if (parser.Found("C", &text)) {
        uint64_t cluster = 0;
        // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 6144 &
        // 6143 is 4096 and is refused. The lower bound also keeps out 0, which would pass that
        // test, and the upper one makes the 32-bit cast below exact.
        if (!ParseByteSize(text, cluster) || cluster < 512 || cluster > (1u << 20) || (cluster & (cluster - 1)) != 0)
            problems.push_back("--cluster " + text + " is not a cluster size: give a power of two from 512 to 1M "
                               "(for instance 4096 or 4K).");
        else
            settings.clusterSize = static_cast<uint32_t>(cluster);
    }
    if (parser.Found("reach", &text) && !ParseCountAndSize(text, settings.reachClusters, settings.reachBytes))
        problems.push_back("--reach " + text + " is not N or N,SIZE: a number of clusters above 0, optionally a "
                           "size in bytes above 0 (with K, M or G), for instance 4096,64M.");
    if (parser.Found("fragment-work", &text) &&
        !ParseCountAndSize(text, settings.fragmentTries, settings.fragmentBytes))
        problems.push_back("--fragment-work " + text + " is not N or N,SIZE: a number of clusters above 0, "
                           "optionally a size in bytes above 0 (with K, M or G), for instance 65536,1G.");
    // Counts switches that were typed, even those whose value was refused above, so one command
    // line can earn both messages.
    const bool boundsGiven = parser.Found("C") || parser.Found("reach") || parser.Found("fragment-work");
    if (boundsGiven && !settings.fragments)
        problems.push_back("--cluster, --reach and --fragment-work go with -F (--fragments).");
    // Relies on segmented and sqlite being set already, so the shared flags must be read before
    // the filters.
    if (settings.fragments && (settings.segmented || settings.sqlite))
        problems.push_back("-F (--fragments) does not go with segmented reading or database mode: their images "
                           "already lie in the pieces those settings give.");
}

// The filter switches: each value must parse, and the minimum size may not
// exceed the maximum; every problem is one message.
void ReadFilters(const wxCmdLineParser& parser, ExtractionSettings& settings, std::vector<wxString>& problems)
{
    wxString text;
    if (parser.Found("m", &text) && !ParseByteSize(text, settings.minSize))
        problems.push_back("--min-size " + text + " is not a size: give a number of bytes above 0, "
                           "optionally with K, M or G.");
    if (parser.Found("M", &text) && !ParseByteSize(text, settings.maxSize))
        problems.push_back("--max-size " + text + " is not a size: give a number of bytes above 0, "
                           "optionally with K, M or G.");
    // 0 stands for no limit, so the two are compared only when both are set. Equal limits pass and
    // keep images of exactly that size.
    if (settings.minSize != 0 && settings.maxSize != 0 && settings.minSize > settings.maxSize)
        problems.push_back("--min-size " + ByteSizeText(settings.minSize) + " is above --max-size " +
                           ByteSizeText(settings.maxSize) + ": no image could be kept.");
    if (parser.Found("P", &text) && !ParsePixels(text, settings.minWidth, settings.minHeight))
        problems.push_back("--min-pixels " + text + " is not of the form WxH (for instance 640x480).");
    if (parser.Found("d"))
        settings.skipDuplicates = true;
    if (parser.Found("J"))
        settings.dropJunk = true;
    if (parser.Found("W"))
        settings.wholeFiles = true;
    // The words here and for --embedded are matched exactly, unlike the digest names: "Day" is
    // refused.
    if (parser.Found("T", &text)) {
        if (text == "plain")
            settings.byDate = ByDate::Plain;
        else if (text == "day")
            settings.byDate = ByDate::Day;
        else if (text == "camera")
            settings.byDate = ByDate::Camera;
        else
            problems.push_back("--by-date " + text + " is not one of plain, day, camera.");
    }
    if (parser.Found("k", &text)) {
        uint64_t reserve = 0;
        // 0 is a valid reserve but not a size above 0, so it is taken before the size parser sees
        // it. The INT64_MAX bound keeps the cast to the signed setting from turning negative.
        if (text == "0")
            settings.reserveBytes = 0;
        else if (ParseByteSize(text, reserve) && reserve <= static_cast<uint64_t>(INT64_MAX))
            settings.reserveBytes = static_cast<int64_t>(reserve);
        else
            problems.push_back("--reserve " + text + " is not a size: give a number of bytes (0 for no reserve), "
                               "optionally with K, M or G.");
    }
    ReadFragmentSwitches(parser, settings, problems);
    if (parser.Found("e", &text)) {
        if (text == "keep")
            settings.embedded = EmbeddedImages::Keep;
        else if (text == "skip")
            settings.embedded = EmbeddedImages::Skip;
        else if (text == "apart")
            settings.embedded = EmbeddedImages::Apart;
        else
            problems.push_back("--embedded " + text + " is not one of keep, skip, apart.");
    }
}

// A switch without a value that turns one setting on.
struct Flag {
    const char* name;
    // A pointer to a member, so that one loop can set different settings from a table.
    bool ExtractionSettings::*setting;
};

// Each name here must be known to both programs' switch tables, since SetFlags asks the parser for
// all of them.
constexpr Flag kSharedFlags[] = {
    {"h1", &ExtractionSettings::skipFirstHeader}, {"h2", &ExtractionSettings::skipEverySecondHeader},
    {"r", &ExtractionSettings::reverseOrder},     {"s", &ExtractionSettings::segmented},
    {"D", &ExtractionSettings::sqlite},           {"U", &ExtractionSettings::unallocated},
};
// Read only for SwitchSet::Console; a name the desktop table lacks must go here and not among the
// shared ones.
constexpr Flag kConsoleFlags[] = {
    {"c", &ExtractionSettings::completeOnly},
    {"q", &ExtractionSettings::quiet},
    {"p", &ExtractionSettings::progressBar},
};

// N is deduced from the table, so adding an entry needs no count changed. Flags are only ever
// turned on: a missing switch does not clear a setting that is already true.
template <size_t N>
void SetFlags(const wxCmdLineParser& parser, ExtractionSettings& settings, const Flag (&flags)[N])
{
    for (const Flag& flag : flags)
        if (parser.Found(flag.name))
            settings.*flag.setting = true;
}

}  // namespace

wxString NormalisedPath(const wxString& path)
{
    wxFileName name(path);
    // Makes a relative path absolute from the current folder and resolves "..", "." and "~".
    // Environment variables are not expanded, so a $ in a file name stays as typed.
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_LONG);
    return name.GetFullPath();
}

// Tells whether a block or gap size fits the 32-bit setting; an option that was not given does.
// ReadCommandLineSettings casts without checking, so callers must ask this of the returned values
// before relying on segmentSize or gapSize.
bool FitsSize(const NumberOption& option)
{
    return !option.given || (option.value >= 0 && option.value <= static_cast<long>(UINT32_MAX));
}

// Fills settings in place and returns what they cannot show: which arguments were given, the uncut
// block and gap numbers, and the problems found. The caller has to look at problems, since reading
// does not stop at a bad value.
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

    SetFlags(parser, settings, kSharedFlags);
    // The full number is kept in values because the cast can cut it: where long has 64 bits,
    // 4294967297 would become 1 in segmentSize.
    values.blockSize = ReadNumber(parser, "b");
    if (values.blockSize.given)
        settings.segmentSize = static_cast<uint32_t>(values.blockSize.value);
    values.gapSize = ReadNumber(parser, "g");
    if (values.gapSize.given)
        settings.gapSize = static_cast<uint32_t>(values.gapSize.value);
    // Set only when Found succeeds, and read only after that. A type outside 0 to 2 leaves
    // headerType unchanged and adds no message.
    long type;
    if (parser.Found("j", &type) && type >= 0 && type <= 2)
        settings.headerType = static_cast<HeaderType>(type);

    // The desktop table has no -c, -q and -p (asking the parser for a switch it
    // does not know is an assertion): its window has its own check box.
    if (set == SwitchSet::Console) {
        SetFlags(parser, settings, kConsoleFlags);
        wxString report;
        if (parser.Found("R", &report) && !report.empty())
            settings.reportPath = NormalisedPath(report);
        if (parser.Found("n"))
            settings.reportOnly = true;
        wxString hashes, hashProblem;
        if (parser.Found("hash", &hashes)) {
            // Noted before parsing, so it is true even when the list is refused.
            values.hashGiven = true;
            if (!ParseReportHashes(hashes, settings.reportHashes, hashProblem))
                values.problems.push_back(hashProblem);
        }
        ReadFilters(parser, settings, values.problems);
        wxString part, problem;
        if (parser.Found("part", &part) && !ParsePartRange(part, settings.part, problem))
            values.problems.push_back(problem);
        values.mergeGiven = parser.Found("merge");
        long threads = 1;
        if (parser.Found("t", &threads)) {
            // The range is checked before the cast to int. 0 passes and is handed on as it is,
            // meaning one thread per core.
            if (threads >= 0 && threads <= kMostThreads)
                settings.threads = static_cast<int>(threads);
            else
                values.problems.push_back(wxString::Format("--threads %ld is not a number of threads: give 1 to %ld, "
                                                           "or 0 for one per core.",
                                                           threads, kMostThreads));
        }
        wxString resume;
        // Must come after -R: the resumed report becomes the run's own report only if no report
        // path is set by then. With -R given, reportPath keeps that path and resumeReport names
        // the report to read.
        if (parser.Found("u", &resume) && !resume.empty()) {
            values.resumeGiven = true;
            if (settings.reportPath.empty())
                settings.reportPath = NormalisedPath(resume);
            values.resumeReport = NormalisedPath(resume);
        }
    }
    return values;
}

}  // namespace salvora
