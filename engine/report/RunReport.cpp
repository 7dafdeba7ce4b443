/*
 * Decides whether a run can go on from an earlier report and, if so, takes the position and
 * tallies from its run_end element. ReadResumePoint loads the report and searches it as plain
 * text, passing one check after another; the first that fails logs its reason and returns false.
 * The point is filled only after the last check, so a refused report leaves it untouched.
 */
#include "BeforeRun.h"

#include <wx/filename.h>
#include <wx/log.h>

#include "FileMessages.h"
#include "FilePaths.h"
#include "InputSource.h"
#include "ReportSettings.h"
#include "ReportXml.h"
#include "Version.h"

namespace salvora {

namespace {

// The value of attribute name in one line of a report, or empty.
wxString Attribute(const wxString& line, const wxString& name)
{
    // The leading space and the =" make the whole name match: "size" is not found inside
    // block_size="512".
    const wxString key = " " + name + "=\"";
    const int at = line.Find(key);
    if (at == wxNOT_FOUND)
        return wxString();
    const size_t start = static_cast<size_t>(at) + key.length();
    const size_t end = line.find('"', start);
    return end == wxString::npos ? wxString() : line.Mid(start, end - start);
}

bool ReadNumber(const wxString& text, long long& value)
{
    // A missing attribute arrives here as empty text and fails like a malformed or negative
    // number.
    return !text.empty() && text.ToLongLong(&value) && value >= 0;
}

}  // namespace

bool ReadResumePoint(const wxString& reportPath, const ExtractionSettings& settings, int64_t inputLength,
                     ResumePoint& point)
{
    FILE* in = fopen(reportPath.fn_str(), "rb");
    if (!in) {
        wxLogError("Error - The report to resume from cannot be read:\n%s", reportPath);
        return false;
    }
    std::string bytes;
    char chunk[65536];
    size_t got;
    // Reading ends at 1 GiB; a longer report is cut there and loses its closing tag, which is
    // checked below.
    while ((got = fread(chunk, 1, sizeof chunk, in)) > 0 && bytes.size() < (1u << 30))
        bytes.append(chunk, got);
    fclose(in);
    // Bytes that are not valid UTF-8 convert to an empty string, which the first check refuses.
    const wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    const auto refuse = [&reportPath](const char* why) {
        wxLogError("Error - Cannot resume from this report: %s.\n%s", why, reportPath);
        return false;
    };
    if (text.empty() || !text.StartsWith("<?xml") || text.Find("<dfxml ") == wxNOT_FOUND)
        return refuse("it is not a report of this program");
    if (text.Find(XmlElement("program", kProductName)) == wxNOT_FOUND)
        return refuse("it is not a report of this program");
    if (text.Find(XmlElement("version", kVersionNumber)) == wxNOT_FOUND)
        return refuse("it was written by another version");
    const int sourceAt = text.Find("<salvora:source ");
    long long size = -1;
    // Only the 200 characters from the element's start are searched, so size must stand near its
    // beginning.
    if (sourceAt == wxNOT_FOUND || !ReadNumber(Attribute(text.Mid(sourceAt, 200), "size"), size))
        return refuse("it does not say the size of its input");
    if (size != inputLength)
        return refuse("its input had another size");
    // The element built from the present settings must occur character for character; any
    // difference in it refuses the report.
    if (text.Find(ReportSettingsElement(settings)) == wxNOT_FOUND)
        return refuse("its run had other settings");
    // The two spaces of indentation belong to the search, so endAt is the start of that line and
    // the kept length ends before them.
    const int endAt = text.Find("  <salvora:run_end ");
    if (endAt == wxNOT_FOUND || text.Find("</dfxml>") == wxNOT_FOUND)
        return refuse("it was not closed (the run did not end cleanly)");
    const wxString end = text.Mid(endAt, text.find('\n', endAt) - endAt);
    const wxString status = Attribute(end, "status");
    if (status != "interrupted" && status != "stopped")
        return refuse("its run was not interrupted");
    long long position, headers, files, complete;
    // Each tally is bounded by the one before it, so limiting headers to INT32_MAX makes all three
    // casts below fit.
    if (!ReadNumber(Attribute(end, "position"), position) || !ReadNumber(Attribute(end, "headers"), headers) ||
        !ReadNumber(Attribute(end, "files"), files) || !ReadNumber(Attribute(end, "complete"), complete) ||
        position > inputLength || headers > INT32_MAX || files > headers || complete > files)
        return refuse("its end is damaged");
    point.active = true;
    point.position = position;
    point.headersFound = static_cast<int32_t>(headers);
    point.filesExtracted = static_cast<int32_t>(files);
    point.completeFiles = static_cast<int32_t>(complete);
    // endAt counts characters but the file is measured in bytes: 100 characters with one é among
    // them give a length of 101.
    point.reportLength = static_cast<int64_t>(text.Left(endAt).utf8_str().length());
    return true;
}

wxString ReportNameFor(const wxString& outputPath)
{
    return RemoveExtension(outputPath) + "-report.xml";
}

}  // namespace salvora
