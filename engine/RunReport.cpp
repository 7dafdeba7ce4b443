#include "RunReport.h"

#include <ctime>
#include <jpeglib.h>
#include <openssl/crypto.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/version.h>

#include "FileCommon.h"
#include "InputSource.h"
#include "ReportPathCheck.h"
#include "Version.h"

namespace salvora {

namespace {

wxString Element(const char* name, const wxString& value)
{
    return wxString::Format("<%s>%s</%s>", name, XmlEscaped(value), name);
}

wxString Quoted(const wxString& value)
{
    return "\"" + XmlEscaped(value) + "\"";
}

const char* FateName(ImageFate fate)
{
    switch (fate) {
    case ImageFate::Kept: return "kept";
    case ImageFate::Rejected: return "not kept";
    case ImageFate::WriteFailed: return "write failed";
    case ImageFate::NotWritten: return "not written";
    }
    return "";
}

const char* VerdictName(DecodeVerdict verdict)
{
    switch (verdict) {
    case DecodeVerdict::NotChecked: return "not checked";
    case DecodeVerdict::Decodes: return "decodes";
    case DecodeVerdict::DoesNotDecode: return "does not decode";
    case DecodeVerdict::OverBudget: return "over budget";
    }
    return "";
}

const char* HeaderTypeName(HeaderType type)
{
    switch (type) {
    case HeaderType::JFIF: return "JFIF";
    case HeaderType::EXIF: return "EXIF";
    default: return "Any";
    }
}

wxString UserName(uid_t uid)
{
    const passwd* entry = getpwuid(uid);
    return entry && entry->pw_name ? wxString(entry->pw_name) : wxString();
}

wxString ExecutionEnvironment(const ExtractionSettings& settings)
{
    wxString text = "    <execution_environment>\n";
    utsname names;
    if (uname(&names) == 0) {
        text += "      " + Element("os_sysname", names.sysname) + "\n";
        text += "      " + Element("os_release", names.release) + "\n";
        text += "      " + Element("os_version", names.version) + "\n";
        text += "      " + Element("host", names.nodename) + "\n";
        text += "      " + Element("arch", names.machine) + "\n";
    }
    if (!settings.commandLine.empty())
        text += "      " + Element("command_line", settings.commandLine) + "\n";
    const uid_t uid = getuid();
    text += "      " + Element("uid", wxString::Format("%u", static_cast<unsigned>(uid))) + "\n";
    const wxString user = UserName(uid);
    if (!user.empty())
        text += "      " + Element("username", user) + "\n";
    text += "      " + Element("start_time", UtcTimestamp()) + "\n";
    text += "    </execution_environment>\n";
    return text;
}

wxString BuildEnvironment()
{
    wxString text = "    <build_environment>\n";
#if defined(__clang__)
    text += "      " + Element("compiler", wxString("clang ") + __clang_version__) + "\n";
#elif defined(__GNUC__)
    text += "      " + Element("compiler", wxString("GCC ") + __VERSION__) + "\n";
#endif
    text += wxString::Format("      <library name=\"wxWidgets\" version=\"%d.%d.%d\"/>\n", wxMAJOR_VERSION,
                             wxMINOR_VERSION, wxRELEASE_NUMBER);
    text += wxString::Format("      <library name=\"libjpeg\" version=\"%d\"/>\n", JPEG_LIB_VERSION);
    text += "      <library name=\"OpenSSL\" version=" + Quoted(OpenSSL_version(OPENSSL_VERSION)) + "/>\n";
    text += "    </build_environment>\n";
    return text;
}

// The settings that decide which images a run finds and how it numbers and
// judges them: a resumed run must have the same.
wxString SettingsElement(const ExtractionSettings& settings)
{
    return wxString::Format(
        "  <salvora:settings header_type=\"%s\" segmented=\"%d\" segment_size=\"%u\" gap_size=\"%u\" "
        "reverse=\"%d\" skip_first=\"%d\" skip_every_second=\"%d\" complete_only=\"%d\" report_only=\"%d\" "
        "output=%s/>\n",
        HeaderTypeName(settings.headerType), settings.segmented ? 1 : 0, settings.segmentSize, settings.gapSize,
        settings.reverseOrder ? 1 : 0, settings.skipFirstHeader ? 1 : 0, settings.skipEverySecondHeader ? 1 : 0,
        settings.completeOnly ? 1 : 0, settings.reportOnly ? 1 : 0, Quoted(settings.outputPath))
        // Only runs in database mode say so: other reports stay as they were.
        .Append(settings.sqlite ? "  <salvora:database_mode/>\n" : "");
}

}  // namespace

namespace {

// The value of attribute name in one line of a report, or empty.
wxString Attribute(const wxString& line, const wxString& name)
{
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
    while ((got = fread(chunk, 1, sizeof chunk, in)) > 0 && bytes.size() < (1u << 30))
        bytes.append(chunk, got);
    fclose(in);
    const wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    const auto refuse = [&reportPath](const char* why) {
        wxLogError("Error - Cannot resume from this report: %s.\n%s", why, reportPath);
        return false;
    };
    if (text.empty() || !text.StartsWith("<?xml") || text.Find("<dfxml ") == wxNOT_FOUND)
        return refuse("it is not a report of this program");
    if (text.Find(Element("program", kProductName)) == wxNOT_FOUND)
        return refuse("it is not a report of this program");
    if (text.Find(Element("version", kVersionNumber)) == wxNOT_FOUND)
        return refuse("it was written by another version");
    const int sourceAt = text.Find("<salvora:source ");
    long long size = -1;
    if (sourceAt == wxNOT_FOUND || !ReadNumber(Attribute(text.Mid(sourceAt, 200), "size"), size))
        return refuse("it does not say the size of its input");
    if (size != inputLength)
        return refuse("its input had another size");
    if (text.Find(SettingsElement(settings)) == wxNOT_FOUND)
        return refuse("its run had other settings");
    const int endAt = text.Find("  <salvora:run_end ");
    if (endAt == wxNOT_FOUND || text.Find("</dfxml>") == wxNOT_FOUND)
        return refuse("it was not closed (the run did not end cleanly)");
    const wxString end = text.Mid(endAt, text.find('\n', endAt) - endAt);
    if (Attribute(end, "status") != "interrupted")
        return refuse("its run was not interrupted");
    long long position, headers, files, complete;
    if (!ReadNumber(Attribute(end, "position"), position) || !ReadNumber(Attribute(end, "headers"), headers) ||
        !ReadNumber(Attribute(end, "files"), files) || !ReadNumber(Attribute(end, "complete"), complete) ||
        position > inputLength || headers > INT32_MAX || files > headers || complete > files)
        return refuse("its end is damaged");
    point.active = true;
    point.position = position;
    point.headersFound = static_cast<int32_t>(headers);
    point.filesExtracted = static_cast<int32_t>(files);
    point.completeFiles = static_cast<int32_t>(complete);
    point.reportLength = static_cast<int64_t>(text.Left(endAt).utf8_str().length());
    return true;
}

wxString ReportNameFor(const wxString& outputPath)
{
    return RemoveExtension(outputPath) + "-report.xml";
}

wxString XmlEscaped(const wxString& text)
{
    wxString out;
    out.reserve(text.length());
    for (const wxUniChar c : text) {
        const wxUint32 v = c.GetValue();
        switch (v) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (v < 0x20 && v != '\t' && v != '\n')
                break;  // not allowed in XML 1.0
            if (v == 0xFFFE || v == 0xFFFF || (v >= 0xD800 && v <= 0xDFFF))
                break;
            out += c;
        }
    }
    return out;
}

wxString UtcTimestamp()
{
    const time_t now = time(nullptr);
    tm parts;
    gmtime_r(&now, &parts);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

RunReport::~RunReport()
{
    if (file)
        fclose(file);
}

bool RunReport::Open(const wxString& reportPath, const ExtractionSettings& settings, const ReportSource& source)
{
    path = reportPath;
    file = OpenReportFile(reportPath, -1);
    if (!file)
        return false;
    wxString head;
    head += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    head += wxString::Format(
        "<dfxml xmlns=\"http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML\"\n"
        "       xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
        "       xmlns:salvora=\"%s\"\n"
        "       version=\"1.1.0\">\n",
        kReportNamespace);
    head += "  <metadata>\n    <dc:type>Carve Report</dc:type>\n  </metadata>\n";
    head += "  <creator version=\"1.0\">\n";
    head += "    " + Element("program", kProductName) + "\n";
    head += "    " + Element("version", kVersionNumber) + "\n";
    head += BuildEnvironment();
    head += ExecutionEnvironment(settings);
    head += "  </creator>\n";
    head += "  <source>\n";
    if (source.files.empty())
        head += "    " + Element("image_filename", source.path) + "\n";
    for (const wxString& name : source.files)
        head += "    " + Element("image_filename", name) + "\n";
    head += "  </source>\n";
    head += wxString::Format("  <salvora:source size=\"%lld\" kind=\"%s\"/>\n",
                             static_cast<long long>(source.length), source.isDevice ? "device" : "file");
    head += SettingsElement(settings);
    Write(head);
    return !failed;
}

bool RunReport::Reopen(const wxString& reportPath, int64_t keepBytes, int64_t position)
{
    path = reportPath;
    file = OpenReportFile(reportPath, keepBytes);
    if (!file)
        return false;
    Write(wxString::Format("  <salvora:resumed position=\"%lld\" time=\"%s\"/>\n",
                           static_cast<long long>(position), UtcTimestamp()));
    return !failed;
}

void RunReport::Add(const ImageRecord& r)
{
    wxString text = "  <fileobject>\n";
    text += "    " + Element("filename", r.name) + "\n";
    text += "    <name_type>r</name_type>\n";
    text += wxString::Format("    <filesize>%llu</filesize>\n", static_cast<unsigned long long>(r.length));
    text += "    <byte_runs>\n";
    for (const ByteRun& run : r.runs)
        text += wxString::Format("      <byte_run file_offset=\"%llu\" img_offset=\"%lld\" len=\"%llu\"/>\n",
                                 static_cast<unsigned long long>(run.outputOffset),
                                 static_cast<long long>(run.inputOffset),
                                 static_cast<unsigned long long>(run.length));
    text += "    </byte_runs>\n";
    if (!r.sha256.empty())
        text += "    <hashdigest type=\"sha256\">" + r.sha256 + "</hashdigest>\n";
    if (!r.md5.empty())
        text += "    <hashdigest type=\"md5\">" + r.md5 + "</hashdigest>\n";
    text += wxString::Format(
        "    <salvora:image number=\"%d\" header_offset=\"%lld\" header_marker=\"%02X\" complete=\"%d\" "
        "decodes=\"%s\" fate=\"%s\"",
        r.number, static_cast<long long>(r.headerOffset), r.headerMarker, r.complete ? 1 : 0,
        VerdictName(r.decodes), FateName(r.fate));
    if (r.wouldBeName)
        text += " written=\"0\"";
    if (!r.reason.empty())
        text += " reason=" + Quoted(r.reason);
    if (r.duplicateOf != 0)
        text += wxString::Format(" duplicate_of=\"%d\"", r.duplicateOf);
    if (r.embeddedIn != 0)
        text += wxString::Format(" parent=\"%d\"", r.embeddedIn);
    text += "/>\n";
    if (r.database) {
        text += wxString::Format("    <salvora:database space=\"%s\" page=\"%u\"", r.deletedSpace ? "deleted" : "live",
                                 r.databasePage);
        if (!r.databaseNote.empty())
            text += " note=" + Quoted(r.databaseNote);
        text += "/>\n";
    }
    // What the image itself says, where it says it.
    const ImageFacts& f = r.facts;
    if (f.hasFrame || !f.exifDateTimeOriginal.empty() || !f.cameraMake.empty() || !f.cameraModel.empty()) {
        text += "    <salvora:picture";
        if (f.hasFrame)
            text += wxString::Format(" width=\"%u\" height=\"%u\" components=\"%d\" coding=\"%s\"", f.width,
                                     f.height, f.components, f.progressive ? "progressive" : "sequential");
        if (!f.exifDateTimeOriginal.empty())
            text += " date_time_original=" + Quoted(f.exifDateTimeOriginal);
        if (!f.cameraMake.empty())
            text += " make=" + Quoted(f.cameraMake);
        if (!f.cameraModel.empty())
            text += " model=" + Quoted(f.cameraModel);
        text += "/>\n";
    }
    text += "  </fileobject>\n";
    Write(text);
}

void RunReport::Unreadable(const std::vector<MediaRange>& ranges)
{
    for (const MediaRange& range : ranges)
        Write(wxString::Format("  <salvora:unreadable offset=\"%lld\" length=\"%lld\"/>\n",
                               static_cast<long long>(range.offset), static_cast<long long>(range.length)));
}

void RunReport::BeforeMessages(std::function<void()> call)
{
    beforeMessage = std::move(call);
    runThread = std::this_thread::get_id();
}

void RunReport::Message(const wxString& level, const wxString& message)
{
    if (beforeMessage && std::this_thread::get_id() == runThread)
        beforeMessage();
    Write("  <salvora:message level=" + Quoted(level) + ">" + XmlEscaped(message) + "</salvora:message>\n");
}

bool RunReport::Close(const ExtractionCounters& counters, const wxString& status, int64_t position)
{
    if (!file)
        return false;
    Write(wxString::Format(
        "  <salvora:run_end status=\"%s\" position=\"%lld\" end_time=\"%s\" headers=\"%d\" files=\"%d\" "
        "complete=\"%d\"/>\n</dfxml>\n",
        status, static_cast<long long>(position), UtcTimestamp(), counters.headersFound, counters.filesExtracted,
        counters.completeFiles));
    if (fclose(file) != 0)
        failed = true;
    file = nullptr;
    if (failed)
        FileWriteErrorMessage(path);
    return !failed;
}

void RunReport::Write(const wxString& text)
{
    if (!file || failed)
        return;
    const wxScopedCharBuffer bytes = text.utf8_str();
    if (fwrite(bytes.data(), 1, bytes.length(), file) != bytes.length() || fflush(file) != 0) {
        failed = true;
        FileWriteErrorMessage(path);
    }
}

}  // namespace salvora
