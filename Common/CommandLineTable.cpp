/*
 * Holds the command-line switches as one array of wxWidgets parser rows and hands it out in two
 * forms. ConsoleSwitchTable returns the array itself, while DesktopSwitchTable copies it row by
 * row and leaves out what ConsoleOnly names. Both forms keep the array's order and its closing
 * wxCMD_LINE_NONE row, by which the parser finds the end. A new row therefore reaches both
 * programs unless its name is also added to one of the two lists in ConsoleOnly.
 */
#include "CommandLineTable.h"

#include <cstring>

namespace salvora {

namespace {

// No entry carries wxCMD_LINE_OPTION_HELP: "-h" is an ordinary switch that
// each program tests itself, so the parser never answers a help request on
// its own. The parser takes the longest short name that matches, so "-h1" is
// the first-header switch and not "-h" followed by "1".
const wxCmdLineEntryDesc kSwitchTable[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "displays this help on the command line parameters",
     wxCMD_LINE_VAL_NONE, 0},
    // Long name only: "-v" may yet be wanted for something a run does.
    {wxCMD_LINE_SWITCH, nullptr, "version", "displays the program's name and version", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "j", "jpeg-type", "specify jpeg header type, 0=any, 1=JFIF, 2=EXIF",
     wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_SWITCH, "h1", "headerskip1", "skip first header found", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "h2", "headerskip2", "skip every second header found", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "s", "segmented", "set segmented file", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "b", "block-size", "set segment block size", wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, "g", "gap-size", "set segment gap size", wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_SWITCH, "r", "reverse", "set segments in reverse order", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "c", "complete", "complete files only, no invalid files", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "q", "quiet", "no progress indication, only error messages",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "p", "bar",
     "progress as one line updated in place (a plain line every 5 s when not on a terminal)",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "R", "report", "write a DFXML report of every image to this file", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "n", "report-only", "with --report: judge every image, write none", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, nullptr, "hash",
     "with --report: the digests of each image, sha256, sha1, md5 or a comma list (default sha256,md5)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "u", "resume", "go on with the interrupted run of this report (same switches)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "m", "min-size", "keep no image shorter than this (bytes, or with K, M, G)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "M", "max-size", "stop copying an image at this size; such an image is not kept",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "P", "min-pixels", "keep no image whose frame is smaller than WxH (or has no frame)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "d", "skip-duplicates", "keep no image whose bytes equal one already kept",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "J", "drop-junk", "keep only images with a frame and scan header before their data",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "e", "embedded", "images inside a kept image: keep, skip or apart (embedded/ folder)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "W", "whole-files",
     "multi-picture files and motion photos whole (gain map, stereo pair, video after the main image)",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "T", "by-date",
     "name images after their EXIF date taken: plain, day or camera (a folder each); alone: plain",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "D", "sqlite",
     "SQLite database: pictures in BLOBs, live and deleted, read through their page chains",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "U", "unallocated",
     "only free space: headers only where no file of a known file system lies (skips photos that still exist)",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "L", "list-volumes", "list the partitions and file systems of the input, and exit",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "k", "reserve",
     "stop before the output disk has less free than this (default: 1G or 2 %, the larger, a tenth under 10G; 0: none)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "t", "threads", "carve on this many threads (default 1; 0: one per core)",
     wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, nullptr, "part",
     "carve only the headers in bytes START-END (K, M, G, T); outputs named <output>at0x<16 hex digits of the offset>.jpg",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "merge",
     "first on the line: --merge OUTPUT REPORT... joins the parts' outputs and reports into one run's",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "F", "fragments", "rejoin images stored in pieces (searched cluster by cluster)",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "C", "cluster",
     "with -F: the cluster size, 512 to 1M, a power of two (default: found from the headers)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "reach",
     "with -F: the next piece lies at most N clusters and SIZE bytes away: N[,SIZE] (default 4096,64M)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "fragment-work",
     "with -F: one image's search tries at most N clusters and decodes SIZE bytes: N[,SIZE] (default 65536,1G)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "input file", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "output file", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},  // end of table
};

// Decides by name and not by position, so rows can be moved in the table freely, but a row that is
// renamed there must be renamed here too or it turns up in the desktop table. Names are compared
// whole and with their case: "d" is listed and "D" is not, so skip-duplicates is dropped while
// sqlite stays.
bool ConsoleOnly(const wxCmdLineEntryDesc& entry)
{
    // These rows have no short name, so the long one is all they can be told by. The parameter
    // rows and the end row have no long name either, and strcmp must not be given a null pointer.
    for (const char* name : {"part", "merge", "reach", "fragment-work", "hash"})
        if (entry.longName && std::strcmp(entry.longName, name) == 0)
            return true;
    // Rows that get here without a short name are shared: version, the two file parameters and the
    // end row. Answering false for the end row matters, as the desktop table would otherwise lose
    // its terminator.
    if (!entry.shortName)
        return false;
    // Rows that have both names are listed by the short one: "report" passes the loop above
    // without a match and is caught here as "R".
    for (const char* name : {"c", "q", "p", "R", "n", "u", "m", "M", "P", "d", "J", "e", "k", "t", "F", "C", "W", "T", "L"})
        if (std::strcmp(entry.shortName, name) == 0)
            return true;
    // What is left is shared by both programs: h, j, h1, h2, s, b, g, r, D and U.
    return false;
}

}  // namespace

// The pointer leads to a static array, so it stays valid for the whole run and the caller must not
// free it.
const wxCmdLineEntryDesc* ConsoleSwitchTable()
{
    return kSwitchTable;
}

// Builds a new vector on every call. The copied rows still point to the names and descriptions of
// the array, which are string literals and outlive the vector. The rows themselves belong to the
// vector, so it must be kept alive while anything reads them through data().
std::vector<wxCmdLineEntryDesc> DesktopSwitchTable()
{
    std::vector<wxCmdLineEntryDesc> table;
    // One pass in table order keeps the sequence of the usage text and leaves the end row last.
    // After "r", for instance, the rows from "c" to "T" are all skipped and "D" is the next one
    // copied.
    for (const wxCmdLineEntryDesc& entry : kSwitchTable)
        if (!ConsoleOnly(entry))
            table.push_back(entry);  // the end entry comes along
    return table;
}

}  // namespace salvora
