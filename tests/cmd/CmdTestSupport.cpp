/*
 * Supplies the text the console program is expected to print, so that tests can compare whole
 * outputs instead of searching them for fragments. The summary is built in two layers: Summary
 * gives the bare three lines, and SummaryOutput adds the line ends that surround them on standard
 * output. DotsThen handles runs whose number of progress dots is not fixed, by skipping the dots
 * and comparing everything after them exactly. Nothing here keeps state, so the helpers can be
 * called in any order.
 */
#include "CmdTestSupport.h"

namespace salvora {

// One array joined from adjacent literals, so each line needs its own \n. A comparison with it is
// exact: the blanks that align the options and the tab before each description count too. A
// namespace-scope const is local to its source file by default; the extern declaration in the
// included header is what lets other test files link to this one.
const char kUsageText[] =
    "Salvora Version 2.6, command line app\n"
    "Copyright (C) 2026 Tarvel Software. All rights reserved.\n"
    "\n"
    "Usage: Salvoracmd [-h] [--version] [-j <num>] [-h1] [-h2] [-s] [-b <num>] [-g <num>] [-r] [-c] [-q] [-p] [-R <str>] [-n] [--hash <str>] [-u <str>] [-m <str>] [-M <str>] [-P <str>] [-d] [-J] [-e <str>] [-W] [-T <str>] [-D] [-U] [-L] [-k <str>] [-t <num>] [--part <str>] [--merge] [-F] [-C <str>] [--reach <str>] [--fragment-work <str>] [input file] [output file]\n"
    "  -h, --help            \tdisplays this help on the command line parameters\n"
    "  --version             \tdisplays the program's name and version\n"
    "  -j, --jpeg-type=<num> \tspecify jpeg header type, 0=any, 1=JFIF, 2=EXIF\n"
    "  -h1, --headerskip1    \tskip first header found\n"
    "  -h2, --headerskip2    \tskip every second header found\n"
    "  -s, --segmented       \tset segmented file\n"
    "  -b, --block-size=<num>\tset segment block size\n"
    "  -g, --gap-size=<num>  \tset segment gap size\n"
    "  -r, --reverse         \tset segments in reverse order\n"
    "  -c, --complete        \tcomplete files only, no invalid files\n"
    "  -q, --quiet           \tno progress indication, only error messages\n"
    "  -p, --bar             \tprogress as one line updated in place (a plain line every 5 s when not on a terminal)\n"
    "  -R, --report=<str>    \twrite a DFXML report of every image to this file\n"
    "  -n, --report-only     \twith --report: judge every image, write none\n"
    "  --hash=<str>          \twith --report: the digests of each image, sha256, sha1, md5 or a comma list (default sha256,md5)\n"
    "  -u, --resume=<str>    \tgo on with the interrupted run of this report (same switches)\n"
    "  -m, --min-size=<str>  \tkeep no image shorter than this (bytes, or with K, M, G)\n"
    "  -M, --max-size=<str>  \tstop copying an image at this size; such an image is not kept\n"
    "  -P, --min-pixels=<str>\tkeep no image whose frame is smaller than WxH (or has no frame)\n"
    "  -d, --skip-duplicates \tkeep no image whose bytes equal one already kept\n"
    "  -J, --drop-junk       \tkeep only images with a frame and scan header before their data\n"
    "  -e, --embedded=<str>  \timages inside a kept image: keep, skip or apart (embedded/ folder)\n"
    "  -W, --whole-files     \tmulti-picture files and motion photos whole (gain map, stereo pair, video after the main image)\n"
    "  -T, --by-date=<str>   \tname images after their EXIF date taken: plain, day or camera (a folder each); alone: plain\n"
    "  -D, --sqlite          \tSQLite database: pictures in BLOBs, live and deleted, read through their page chains\n"
    "  -U, --unallocated     \tonly free space: headers only where no file of a known file system lies (skips photos that still exist)\n"
    "  -L, --list-volumes    \tlist the partitions and file systems of the input, and exit\n"
    "  -k, --reserve=<str>   \tstop before the output disk has less free than this (default: 1G or 2 %, the larger, a tenth under 10G; 0: none)\n"
    "  -t, --threads=<num>   \tcarve on this many threads (default 1; 0: one per core)\n"
    "  --part=<str>          \tcarve only the headers in bytes START-END (K, M, G, T); outputs named <output>at0x<16 hex digits of the offset>.jpg\n"
    "  --merge               \tfirst on the line: --merge OUTPUT REPORT... joins the parts' outputs and reports into one run's\n"
    "  -F, --fragments       \trejoin images stored in pieces (searched cluster by cluster)\n"
    "  -C, --cluster=<str>   \twith -F: the cluster size, 512 to 1M, a power of two (default: found from the headers)\n"
    "  --reach=<str>         \twith -F: the next piece lies at most N clusters and SIZE bytes away: N[,SIZE] (default 4096,64M)\n"
    "  --fragment-work=<str> \twith -F: one image's search tries at most N clusters and decodes SIZE bytes: N[,SIZE] (default 65536,1G)\n";

std::string Summary(int headers, int files, int complete)
{
    // The wording does not change with the number: Summary(1, 0, 0) starts with "Found 1 Headers."
    // and goes on with "Extracted 0 files." There is no line end after the last sentence.
    return "Found " + std::to_string(headers) + " Headers.\nExtracted " + std::to_string(files) +
           " files.\nFound " + std::to_string(complete) + " complete image files.";
}

std::string SummaryOutput(int headers, int files, int complete)
{
    // The leading line end closes a row of dots; when no dots were written, as in a quiet run, it
    // is still there and shows as an empty line.
    return "\n" + Summary(headers, files, complete) + "\n";
}

bool DotsThen(const std::string& out, const std::string& expectedEnd)
{
    // The index of the first other character is also the number of leading dots. For "..\nFound"
    // it is 2, and the comparison starts at the line end.
    const size_t dots = out.find_first_not_of('.');
    // An empty or all-dots output gives npos and is refused before compare, which would throw on
    // that position. Since all leading dots are skipped, expectedEnd must not begin with a dot
    // itself. Anything after the expected text, or a progress line ahead of it, makes the result
    // false.
    return dots != std::string::npos && dots > 0 && out.compare(dots, std::string::npos, expectedEnd) == 0;
}

}  // namespace salvora
