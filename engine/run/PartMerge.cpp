/*
 * Joins the reports and output files of runs over parts of one input into one report with one
 * running numbering. MergeParts reads and compares the reports, sorts them by start, and plans new
 * names and record texts in memory, so its checks refuse before an output is renamed. It then
 * writes the merged report under a scratch name and a journal of the renames, and FinishJournal
 * works from that journal alone. A later call that finds a journal resumes there without reading
 * the reports, so the scratch report must be on disk before the journal appears, and the journal
 * must go last.
 */
#include "PartRun.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/log.h>

#include "BeforeRun.h"
#include "ExtractionRun.h"
#include "FilePaths.h"
#include "ReportXml.h"
#include "RunEnd.h"

namespace salvora {

namespace {

// ReadJournal demands exactly this line, so a change to the journal's layout needs a change here
// too; otherwise a journal in the old layout would be taken for the new one.
constexpr const char* kJournalFirstLine = "salvora merge journal 1";
// Limits the names a refusal lists: with 13 items RefuseList prints 10 and then "and 3 more".
constexpr size_t kNamesShown = 10;

// One record of a part's report.
struct PartRecord {
    std::string text;  // from "  <fileobject>" to its end tag and line end
    int64_t headerOffset = 0;
    // Stays -1 when the record has no file size. HasLength then matches no file, so a kept record
    // without a size is refused as missing.
    int64_t length = -1;  // its <filesize>
    int number = 0;
    // True only with the fate "kept" and a number other than 0; only such records use up a number
    // in the merged report.
    bool kept = false;
};

// What a merge reads of one part's report.
struct PartReport {
    wxString path;
    // Settings and source lines are both inside it. MergeParts starts the merged report with the
    // head of the part that has the lowest start.
    std::string head;      // up to the end of <source>, the part taken out of the settings
    std::string source;    // the <salvora:source .../> line: length, kind, fingerprint
    // With the part attribute gone, parts of the same run setup have equal lines, so a plain
    // string comparison finds differing settings.
    std::string settings;  // the <salvora:settings .../> line without its part
    std::string version;
    InputPart part;
    std::vector<PartRecord> records;
    std::string tail;  // the held elements after the last record
    std::string status;
    int64_t position = -1;
    RunTally tally;
    int64_t inputLength = -1;
};

std::string Utf8(const wxString& text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

wxString FromUtf8(const std::string& text)
{
    return wxString::FromUTF8(text.data(), text.size());
}

// Uses lstat so that a symbolic link counts as present even when its target does not exist; a name
// held by such a link is still taken.
bool Exists(const wxString& path)
{
    struct stat status;
    return ::lstat(path.fn_str(), &status) == 0;
}

// A regular file of this length at path.
bool HasLength(const wxString& path, int64_t length)
{
    struct stat status;
    return ::lstat(path.fn_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == length;
}

// An empty file gives an empty text and true, so the caller must judge the content itself.
bool ReadWhole(const wxString& path, std::string& text)
{
    std::ifstream in(path.fn_str(), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// The line of text that starts with start, without its line end; empty when none.
std::string LineStarting(const std::string& text, const std::string& start)
{
    // The newline in front ties the match to the start of a line, so a line at the very beginning
    // of text is not found. Callers include the indentation in start, which tells elements of
    // different depth apart.
    const size_t at = text.find("\n" + start);
    if (at == std::string::npos)
        return std::string();
    const size_t end = text.find('\n', at + 1);
    return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// Gives the value as it stands in the file, with XML escapes left in, so it must be compared with
// escaped text.
bool Attribute(const std::string& line, const std::string& name, std::string& value)
{
    // The space in front keeps a name from matching the end of a longer one: looking for size in '
    // min_size="5" size="9"' gives 9, not 5.
    const std::string key = " " + name + "=\"";
    const size_t at = line.find(key);
    if (at == std::string::npos)
        return false;
    const size_t end = line.find('"', at + key.size());
    if (end == std::string::npos)
        return false;
    value = line.substr(at + key.size(), end - at - key.size());
    return true;
}

// Takes plain decimal digits only: an empty value, a sign, a space or a letter gives false and
// leaves value unchanged.
bool Number(const std::string& line, const std::string& name, int64_t& value)
{
    std::string text;
    if (!Attribute(line, name, text) || text.empty() || text.size() > 19 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoll(text);
    return true;
}

// Reads one part's report; false with the reason.
bool ReadPartReport(const wxString& path, PartReport& report, wxString& problem)
{
    report.path = path;
    std::string text;
    if (!ReadWhole(path, text)) {
        problem = "cannot be read";
        return false;
    }
    // The three lines are kept as raw text because MergeParts only needs to know whether they are
    // equal between parts.
    report.source = LineStarting(text, "  <salvora:source ");
    report.settings = LineStarting(text, "  <salvora:settings ");
    report.version = LineStarting(text, "    <version>");
    // The searched text is 13 characters long, which is the 13 added to headEnd below: the head
    // then ends after the line end, exactly where the first record may start.
    const size_t headEnd = text.find("\n  </source>\n");
    std::string part;
    if (report.source.empty() || report.settings.empty() || headEnd == std::string::npos ||
        !Number(report.source, "size", report.inputLength)) {
        problem = "is not a report of this program";
        return false;
    }
    if (!Attribute(report.settings, "part", part)) {
        problem = "is the report of a whole run, not of a part (--part)";
        return false;
    }
    // Rebuilt from the value just read, so it is exactly the text to cut out of the settings line.
    const std::string partAttribute = " part=\"" + part + "\"";
    // A value of 0-4096 splits into start 0 and end 4096. Each half is wrapped as a small
    // attribute so that Number applies its digits-only check to it.
    const size_t dash = part.find('-');
    if (dash == std::string::npos ||
        !Number(" a=\"" + part.substr(0, dash) + "\"", "a", report.part.start) ||
        !Number(" a=\"" + part.substr(dash + 1) + "\"", "a", report.part.end)) {
        problem = "names its part wrongly";
        return false;
    }
    report.part.active = true;
    std::string settings = report.settings;
    settings.erase(settings.find(partAttribute), partAttribute.size());
    report.head = text.substr(0, headEnd + 13);
    // report.settings must still hold the original line here, since it is what is searched for in
    // the head; only afterwards is it replaced by the shortened one.
    report.head.replace(report.head.find(report.settings), report.settings.size(), settings);
    report.settings = settings;

    size_t at = headEnd + 13;
    static const std::string kStart = "  <fileobject>\n";
    static const std::string kEnd = "  </fileobject>\n";
    // Records must follow each other without a gap. The first text that is not a record start ends
    // the loop, and from there to the run end is the tail.
    while (text.compare(at, kStart.size(), kStart) == 0) {
        const size_t end = text.find(kEnd, at);
        if (end == std::string::npos)
            break;
        PartRecord record;
        record.text = text.substr(at, end + kEnd.size() - at);
        // The record text begins with its fileobject line, so the image line has the newline
        // before it that LineStarting needs.
        const std::string image = LineStarting(record.text, "    <salvora:image ");
        int64_t number = 0;
        std::string fate;
        if (!Number(image, "header_offset", record.headerOffset) || !Number(image, "number", number) ||
            !Attribute(image, "fate", fate) || number > INT32_MAX) {
            problem = "has a record that cannot be read";
            return false;
        }
        record.number = static_cast<int>(number);
        // The 10 added below is the length of the tag itself, so the conversion starts at the
        // first digit and stops at the closing tag.
        const size_t size = record.text.find("<filesize>");
        if (size != std::string::npos)
            record.length = std::atoll(record.text.c_str() + size + 10);
        record.kept = fate == "kept" && record.number != 0;
        report.records.push_back(std::move(record));
        at = end + kEnd.size();
    }
    // The run end element shows that the part wrote its report to the end; without it the records
    // may be incomplete, so the merge refuses.
    const size_t endLine = text.find("  <salvora:run_end ", at);
    if (endLine == std::string::npos) {
        problem = "has no end: its part is still running or was stopped (run the part again)";
        return false;
    }
    report.tail = text.substr(at, endLine - at);
    // Starts one byte early to take in the newline before the element, without which LineStarting
    // would not find it.
    const std::string end = LineStarting(text.substr(endLine - 1), "  <salvora:run_end ");
    int64_t headers = 0, files = 0, complete = 0, filtered = 0;
    if (!Attribute(end, "status", report.status) || !Number(end, "position", report.position) ||
        !Number(end, "headers", headers) || !Number(end, "files", files) || !Number(end, "complete", complete) ||
        !Number(end, "filtered", filtered)) {
        problem = "has an end that cannot be read";
        return false;
    }
    report.tally = RunTally{static_cast<int32_t>(headers), static_cast<int32_t>(files),
                            static_cast<int32_t>(complete), static_cast<int32_t>(filtered)};
    // A readable run end is not enough: the part must also have stopped exactly at its own end, or
    // the bytes after its position would be unsearched although the coverage check counts them.
    if (report.status != "ended" || report.position != report.part.end) {
        problem = "is of a part that did not end (" + FromUtf8(report.status) + "): run the part again";
        return false;
    }
    return true;
}

wxString Range(int64_t start, int64_t end)
{
    return wxString::Format("%lld-%lld", static_cast<long long>(start), static_cast<long long>(end));
}

// Gaps and overlaps of parts sorted by their start, over an input of length bytes.
std::vector<wxString> CoverageProblems(const std::vector<PartReport>& parts, int64_t length)
{
    std::vector<wxString> problems;
    int64_t covered = 0;
    const PartReport* last = nullptr;
    for (const PartReport& part : parts) {
        if (part.part.start > covered)
            problems.push_back("bytes " + Range(covered, part.part.start) + " are in no part");
        else if (part.part.start < covered && last)
            problems.push_back("bytes " + Range(part.part.start, std::min(covered, part.part.end)) +
                               " are in two parts: " + last->path + " and " + part.path);
        // A part lying inside an earlier one does not move covered back: after 0-100 and 20-30 it
        // stays 100, and last stays the part that reaches furthest.
        if (part.part.end > covered) {
            covered = part.part.end;
            last = &part;
        }
    }
    if (covered < length)
        problems.push_back("bytes " + Range(covered, length) + " are in no part");
    return problems;
}

void RefuseList(const wxString& what, const std::vector<wxString>& items)
{
    wxString text = "***--merge refused, nothing was changed: " + what;
    for (size_t i = 0; i < items.size() && i < kNamesShown; ++i)
        text += "\n  " + items[i];
    if (items.size() > kNamesShown)
        text += wxString::Format("\n  and %zu more", items.size() - kNamesShown);
    wxLogError("%s\n", text);
}

struct Rename {
    wxString from;
    wxString to;
};

// Holds all that FinishJournal needs, the summary's numbers included, so a resumed merge can end
// with the same result without the parts' reports.
struct Journal {
    wxString report;
    wxString scratch;
    RunTally tally;
    bool anyFilter = false;
    std::vector<wxString> parts;
    std::vector<Rename> renames;
};

// Derived from the output base alone, so a repeated merge to the same output finds the journal an
// unfinished one left.
wxString JournalPath(const wxString& outputBase)
{
    return outputBase + ".salvora-merge";
}

// Returns true only when the bytes were written, synced and the file closed without error.
// O_NOFOLLOW makes the open fail when path itself is a symbolic link, instead of writing to its
// target.
bool WriteFileSynced(const wxString& path, const std::string& text)
{
    const int fd = ::open(path.fn_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < text.size()) {
        // One write may take only some of the bytes, so the loop goes on from done.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

bool WriteJournal(const wxString& path, const Journal& journal)
{
    std::string text = std::string(kJournalFirstLine) + "\n";
    text += "report\t" + Utf8(journal.report) + "\n";
    text += "scratch\t" + Utf8(journal.scratch) + "\n";
    text += "tally\t" + std::to_string(journal.tally.headersFound) + "\t" +
            std::to_string(journal.tally.filesExtracted) + "\t" + std::to_string(journal.tally.completeFiles) +
            "\t" + std::to_string(journal.tally.filtered) + "\t" + (journal.anyFilter ? "1" : "0") + "\n";
    for (const wxString& part : journal.parts)
        text += "part\t" + Utf8(part) + "\n";
    for (const Rename& rename : journal.renames)
        text += "rename\t" + Utf8(rename.from) + "\t" + Utf8(rename.to) + "\n";
    // Written under a temporary name and synced before the rename, so a journal under its real
    // name is a whole one; a stop in between leaves no journal that could be read half written.
    const wxString unfinished = path + ".tmp";
    if (!WriteFileSynced(unfinished, text) || ::rename(unfinished.fn_str(), path.fn_str()) != 0) {
        ::unlink(unfinished.fn_str());
        return false;
    }
    return true;
}

bool ReadJournal(const wxString& path, Journal& journal)
{
    std::string text;
    if (!ReadWhole(path, text))
        return false;
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kJournalFirstLine)
        return false;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        // Splits the line at its tabs, keeping empty fields: a rename line gives three fields, the
        // keyword and the two names. The count is checked with the keyword below, and an unknown
        // or misshapen line fails the whole journal.
        for (size_t at = 0;;) {
            const size_t tab = line.find('\t', at);
            fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos)
                break;
            at = tab + 1;
        }
        if (fields[0] == "report" && fields.size() == 2)
            journal.report = FromUtf8(fields[1]);
        else if (fields[0] == "scratch" && fields.size() == 2)
            journal.scratch = FromUtf8(fields[1]);
        else if (fields[0] == "tally" && fields.size() == 6) {
            journal.tally = RunTally{std::atoi(fields[1].c_str()), std::atoi(fields[2].c_str()),
                                     std::atoi(fields[3].c_str()), std::atoi(fields[4].c_str())};
            journal.anyFilter = fields[5] == "1";
        } else if (fields[0] == "part" && fields.size() == 2)
            journal.parts.push_back(FromUtf8(fields[1]));
        else if (fields[0] == "rename" && fields.size() == 3)
            journal.renames.push_back(Rename{FromUtf8(fields[1]), FromUtf8(fields[2])});
        else
            return false;
    }
    // A journal without renames is valid, as when no image was kept, but without both report names
    // it could not be finished.
    return !journal.report.empty() && !journal.scratch.empty();
}

wxString SummaryOf(const RunTally& tally, bool anyFilter)
{
    // Borrows the run's own counters so that SummaryText words the merge like a run; fields not
    // set here keep their defaults.
    ExtractionCounters counters;
    counters.headersFound = tally.headersFound;
    counters.filesExtracted = tally.filesExtracted;
    counters.completeFiles = tally.completeFiles;
    counters.filtered = tally.filtered;
    wxString summary = SummaryText(counters);
    if (anyFilter)
        summary += wxString::Format("\nFiltered %i images.", counters.filtered);
    return summary;
}

// Carries out a journal: each rename not done yet, then the report into
// place, then the journal goes. Safe to repeat after a stop at any point.
MergeOutcome FinishJournal(const wxString& journalPath, const Journal& journal, int stopAfter)
{
    MergeOutcome outcome;
    // Counts the renames of this call only, not those found done. A negative stopAfter sets no
    // limit; with 2 and five renames open, two are done and the call returns before the third,
    // leaving the journal for the next call.
    int done = 0;
    for (const Rename& rename : journal.renames) {
        // The two names together tell the state: only the old one means still to do, only the new
        // one means done already, and both or neither means something else touched the files,
        // which stops the merge.
        const bool from = Exists(rename.from);
        const bool to = Exists(rename.to);
        if (!from && to)
            continue;  // renamed before the merge stopped
        if (stopAfter >= 0 && done == stopAfter)
            return outcome;
        // RENAME_NOREPLACE makes the kernel refuse a target that appeared after the check above,
        // where a plain rename would replace it.
        if (!from || to || ::renameat2(AT_FDCWD, rename.from.fn_str(), AT_FDCWD, rename.to.fn_str(),
                                       RENAME_NOREPLACE) != 0) {
            wxLogError("***--merge stopped: %s cannot be renamed to %s (%s). The journal %s lists what is left "
                       "to do; run the same merge again once this is put right.\n",
                       rename.from, rename.to,
                       !from ? "it is gone" : to ? "that name is taken" : std::strerror(errno), journalPath);
            return outcome;
        }
        ++done;
    }
    // A missing scratch file is taken to mean that the report was put in place before an earlier
    // stop, so only the journal is left to remove.
    if (Exists(journal.scratch)) {
        if (Exists(journal.report) || ::rename(journal.scratch.fn_str(), journal.report.fn_str()) != 0) {
            wxLogError("***--merge stopped: the report cannot be put in place at %s. The journal %s lists what is "
                       "left to do.\n",
                       journal.report, journalPath);
            return outcome;
        }
    }
    ::unlink(journalPath.fn_str());
    // Set only here, after the last step; the early returns above leave it at its default.
    outcome.done = true;
    outcome.reportPath = journal.report;
    outcome.summary = SummaryOf(journal.tally, journal.anyFilter);
    return outcome;
}

}  // namespace

MergeOutcome MergeParts(const wxString& outputPath, const std::vector<wxString>& reportPaths, int stopAfter)
{
    const wxString outputBase = RemoveExtension(outputPath);
    const wxString journalPath = JournalPath(outputBase);
    // Must come before the other checks: half way through, some outputs already have their new
    // names, so a fresh plan would find files missing and names taken.
    if (Exists(journalPath)) {
        // A merge stopped half way: the same merge finishes it.
        Journal journal;
        if (!ReadJournal(journalPath, journal)) {
            wxLogError("***--merge refused, nothing was changed: the journal of an earlier merge cannot be "
                       "read:\n  %s\n", journalPath);
            return MergeOutcome();
        }
        // The order counts too, since the journal keeps the paths as they were given and not as
        // they were sorted.
        if (journal.parts != reportPaths) {
            RefuseList("an earlier merge of other reports is unfinished; run it again with its reports, "
                       "in this order:", journal.parts);
            return MergeOutcome();
        }
        return FinishJournal(journalPath, journal, stopAfter);
    }
    if (reportPaths.empty()) {
        wxLogError("***--merge refused, nothing was changed: it needs the reports of the parts: "
                   "Salvoracmd --merge OUTPUT REPORT...\n");
        return MergeOutcome();
    }

    std::vector<PartReport> parts(reportPaths.size());
    for (size_t i = 0; i < reportPaths.size(); ++i) {
        wxString problem;
        if (!ReadPartReport(reportPaths[i], parts[i], problem)) {
            RefuseList("a report " + problem + ":", {reportPaths[i]});
            return MergeOutcome();
        }
    }
    std::vector<wxString> others;
    for (const PartReport& part : parts)
        if (part.source != parts[0].source)
            others.push_back(part.path);
    if (!others.empty()) {
        RefuseList("these reports are of another input (length or fingerprint) than " + parts[0].path + ":",
                   others);
        return MergeOutcome();
    }
    // others can be used again because a name in it would have ended the merge above.
    for (const PartReport& part : parts)
        if (part.settings != parts[0].settings || part.version != parts[0].version)
            others.push_back(part.path);
    if (!others.empty()) {
        RefuseList("these reports were made with other settings, output or version than " + parts[0].path + ":",
                   others);
        return MergeOutcome();
    }
    std::string output;
    Attribute(parts[0].settings, "output", output);
    // Compared in escaped form, as the report holds it, so nothing has to be unescaped. Without an
    // output attribute, output stays empty and is compared as such.
    if (" output=" + Utf8(XmlQuoted(outputPath)) != " output=\"" + output + "\"") {
        RefuseList("the parts wrote to another output than " + outputPath + ":", {FromUtf8(output)});
        return MergeOutcome();
    }
    // From here on parts[0] is the part with the lowest start, no longer the first one given. The
    // comparisons above have already shown source, settings and version to be equal, so either
    // serves for those.
    std::stable_sort(parts.begin(), parts.end(),
                     [](const PartReport& a, const PartReport& b) { return a.part.start < b.part.start; });
    const std::vector<wxString> coverage = CoverageProblems(parts, parts[0].inputLength);
    if (!coverage.empty()) {
        RefuseList("the parts do not cover the input exactly once:", coverage);
        return MergeOutcome();
    }

    // One run's numbering: the kept images in the order of their parts.
    const bool writesFiles = parts[0].settings.find(" report_only=\"1\"") == std::string::npos;
    Journal journal;
    journal.report = ReportNameFor(outputPath);
    journal.scratch = journal.report + ".merging";
    // The order given by the caller, not the sorted one, because a resumed merge is compared with
    // it.
    journal.parts = reportPaths;
    journal.anyFilter = false;
    for (const char* filter : {" min_size=", " max_size=", " min_pixels=", " skip_duplicates=", " drop_junk=",
                               " embedded="})
        journal.anyFilter = journal.anyFilter || parts[0].settings.find(filter) != std::string::npos;
    std::string merged = parts[0].head;
    // Problems are collected over the whole loop, so that one refusal can list several files
    // instead of the first alone.
    std::vector<wxString> missing, taken, strange;
    int number = 0;
    for (const PartReport& part : parts) {
        for (const PartRecord& record : part.records) {
            // A part's output is named from its header offset, not from a number, so the name can
            // be worked out again here from the record.
            const wxString partName = PartOutputName(outputBase, record.headerOffset);
            std::string text = record.text;
            const std::string nameElement = "<filename>" + Utf8(XmlEscaped(partName)) + "</filename>";
            const size_t nameAt = text.find(nameElement);
            if (nameAt == std::string::npos) {
                strange.push_back(part.path + wxString::Format(": the record of offset %lld",
                                                               static_cast<long long>(record.headerOffset)));
                continue;
            }
            // Only kept records advance the count; others get number 0 and the name the next kept
            // image would have. Kept, dropped, kept gives the numbers 1, 0, 2 and the names of 1,
            // 2, 2.
            const int newNumber = record.kept ? ++number : 0;
            const wxString name = OutputName(outputBase, record.kept ? number : number + 1);
            text.replace(nameAt, nameElement.size(), "<filename>" + Utf8(XmlEscaped(name)) + "</filename>");
            const std::string numberAttribute = " number=\"" + std::to_string(record.number) + "\"";
            text.replace(text.find(numberAttribute), numberAttribute.size(),
                         " number=\"" + std::to_string(newNumber) + "\"");
            merged += text;
            // A report-only run has its records renumbered like others, but there are no files to
            // check or rename.
            if (!record.kept || !writesFiles)
                continue;
            // The length is checked as well as the name, so a file that was cut short or replaced
            // by one of another size is not numbered as the image of this record.
            if (!HasLength(partName, record.length))
                missing.push_back(partName);
            if (Exists(name))
                taken.push_back(name);
            journal.renames.push_back(Rename{partName, name});
        }
    }
    if (!strange.empty()) {
        RefuseList("these records do not name their part's output:", strange);
        return MergeOutcome();
    }
    if (!missing.empty()) {
        RefuseList("outputs the parts' reports list are missing or not of their length (deleted, renamed or "
                   "changed?):", missing);
        return MergeOutcome();
    }
    // Checked even when no image was kept, because FinishJournal will not replace an existing
    // report and writing the scratch file would truncate an existing one.
    for (const wxString& name : {journal.report, journal.scratch})
        if (Exists(name))
            taken.push_back(name);
    if (!taken.empty()) {
        RefuseList("the merge would overwrite files already there (move them away first):", taken);
        return MergeOutcome();
    }
    // The tails follow after the last record of all parts, in the order of the parts, so records
    // stay together in the merged report as they do in a part's.
    for (const PartReport& part : parts) {
        merged += part.tail;
        journal.tally.headersFound += part.tally.headersFound;
        journal.tally.filesExtracted += part.tally.filesExtracted;
        journal.tally.completeFiles += part.tally.completeFiles;
        journal.tally.filtered += part.tally.filtered;
    }
    RunEnd end;
    // The coverage check has shown that the parts reach the end of the input, so the merged run
    // ends there and not at the end of a single part.
    end.position = parts[0].inputLength;
    end.tally = journal.tally;
    merged += "  " + Utf8(RunEndElement(end, UtcTimestamp())) + "\n</dfxml>\n";

    // Must be complete before the journal is written, because FinishJournal takes a missing
    // scratch file as already renamed.
    if (!WriteFileSynced(journal.scratch, merged)) {
        ::unlink(journal.scratch.fn_str());
        wxLogError("***--merge refused, nothing was changed: the report cannot be written:\n  %s\n",
                   journal.scratch);
        return MergeOutcome();
    }
    // Once the journal is in place the merge is committed: until here a failure is undone by
    // removing the scratch file, from here on a stop is made good by running the same merge again.
    if (!WriteJournal(journalPath, journal)) {
        ::unlink(journal.scratch.fn_str());
        wxLogError("***--merge refused, nothing was changed: its journal cannot be written:\n  %s\n", journalPath);
        return MergeOutcome();
    }
    return FinishJournal(journalPath, journal, stopAfter);
}

}  // namespace salvora
