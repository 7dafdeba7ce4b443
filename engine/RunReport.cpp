/*
 * Builds the parts of a run's report as XML text and passes each to Write, which appends it and
 * flushes. Either Open, which writes the head, or Reopen, which cuts an earlier report back to its
 * last record, has to succeed first; Add, Message and Unreadable then append elements, and Close
 * ends the document. They share the open file and the failed flag: after one failed write nothing
 * more is written and Close returns false. The free functions check the report's path, list the
 * settings for the head and escape text.
 */
#include "RunReport.h"

#include <ctime>
#include <fcntl.h>
#include <jpeglib.h>
#include <openssl/crypto.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/version.h>

#include "FileCommon.h"
#include "InputSource.h"
#include "Version.h"

namespace salvora {

namespace {

// Only the value is escaped, so name must be a plain element name. The caller adds indentation and
// the line break.
wxString Element(const char* name, const wxString& value)
{
    return wxString::Format("<%s>%s</%s>", name, XmlEscaped(value), name);
}

// The quotation marks are part of the result, so callers write only the attribute name and the
// equals sign before it.
wxString Quoted(const wxString& value)
{
    return "\"" + XmlEscaped(value) + "\"";
}

// These words go into an attribute unescaped, so a new one must hold no XML special characters.
// The switch has no default, which lets a compiler warn about a fate without a word.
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
    // The engine treats all other values as Any, so the report names them that way too.
    default: return "Any";
    }
}

// A user id without an account entry gives an empty name; the caller then leaves the username out
// and the uid alone identifies the user.
wxString UserName(uid_t uid)
{
    const passwd* entry = getpwuid(uid);
    return entry && entry->pw_name ? wxString(entry->pw_name) : wxString();
}

wxString ExecutionEnvironment(const ExtractionSettings& settings)
{
    wxString text = "    <execution_environment>\n";
    utsname names;
    // When uname fails, names is not filled in, so all five elements are left out.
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
    // A resumed run keeps the head it finds, so this stays the start of the first part; Reopen
    // records the later time in its own element.
    text += "      " + Element("start_time", UtcTimestamp()) + "\n";
    text += "    </execution_environment>\n";
    return text;
}

wxString BuildEnvironment()
{
    wxString text = "    <build_environment>\n";
#if defined(__clang__)
    // Clang defines __GNUC__ as well, so it has to be tested for before GCC.
    text += "      " + Element("compiler", wxString("clang ") + __clang_version__) + "\n";
#elif defined(__GNUC__)
    text += "      " + Element("compiler", wxString("GCC ") + __VERSION__) + "\n";
#endif
    text += wxString::Format("      <library name=\"wxWidgets\" version=\"%d.%d.%d\"/>\n", wxMAJOR_VERSION,
                             wxMINOR_VERSION, wxRELEASE_NUMBER);
    // JPEG_LIB_VERSION is the API level of the header compiled against, such as 62 or 80, and not
    // a release number.
    text += wxString::Format("      <library name=\"libjpeg\" version=\"%d\"/>\n", JPEG_LIB_VERSION);
    // Unlike the macros above, this asks the library loaded at run time. Its answer is free text,
    // hence Quoted.
    text += "      <library name=\"OpenSSL\" version=" + Quoted(OpenSSL_version(OPENSSL_VERSION)) + "/>\n";
    text += "    </build_environment>\n";
    return text;
}

// The settings element: a resumed run must have the same (ResumeReader).
wxString SettingsElement(const ExtractionSettings& settings)
{
    wxString text = "  <salvora:settings";
    // The names become attribute names as they are, so OutcomeSettings may use only names that are
    // valid and distinct in XML.
    for (const auto& [name, value] : OutcomeSettings(settings))
        text += " " + name + "=" + Quoted(value);
    text += "/>\n";
    // Only runs in database mode say so: other reports stay as they were.
    if (settings.sqlite)
        text += "  <salvora:database_mode/>\n";
    return text;
}

}  // namespace

// The first ten entries are in every list, the filters only when on. ReadResumePoint wants the
// same settings in the report, so a changed name or value format here also changes which reports
// can be resumed.
std::vector<std::pair<wxString, wxString>> OutcomeSettings(const ExtractionSettings& settings)
{
    const auto flag = [](bool on) { return wxString(on ? "1" : "0"); };
    std::vector<std::pair<wxString, wxString>> list = {
        {"header_type", HeaderTypeName(settings.headerType)},
        {"segmented", flag(settings.segmented)},
        {"segment_size", wxString::Format("%u", settings.segmentSize)},
        {"gap_size", wxString::Format("%u", settings.gapSize)},
        {"reverse", flag(settings.reverseOrder)},
        {"skip_first", flag(settings.skipFirstHeader)},
        {"skip_every_second", flag(settings.skipEverySecondHeader)},
        {"complete_only", flag(settings.completeOnly)},
        {"report_only", flag(settings.reportOnly)},
        {"output", settings.outputPath},
    };
    // The filters, each only when it is on.
    if (settings.minSize != 0)
        list.emplace_back("min_size", wxString::Format("%llu", static_cast<unsigned long long>(settings.minSize)));
    if (settings.maxSize != 0)
        list.emplace_back("max_size", wxString::Format("%llu", static_cast<unsigned long long>(settings.maxSize)));
    // One side is enough to list both: a minimum width of 640 with no minimum height gives 640x0.
    if (settings.minWidth != 0 || settings.minHeight != 0)
        list.emplace_back("min_pixels", wxString::Format("%ux%u", settings.minWidth, settings.minHeight));
    if (settings.skipDuplicates)
        list.emplace_back("skip_duplicates", "1");
    if (settings.dropJunk)
        list.emplace_back("drop_junk", "1");
    if (settings.embedded != EmbeddedImages::Keep)
        list.emplace_back("embedded", settings.embedded == EmbeddedImages::Skip ? "skip" : "apart");
    return list;
}

wxString ReportNameFor(const wxString& outputPath)
{
    return RemoveExtension(outputPath) + "-report.xml";
}

bool CheckReportPath(const wxString& reportPath, const wxString& inputPath, const wxString& outputBase)
{
    wxFileName name(reportPath);
    name.MakeAbsolute();
    // Compares the identities of the two files and not their path texts, which may differ for one
    // file.
    if (IdentityOfPath(name.GetFullPath()).SameFileAs(IdentityOfPath(inputPath))) {
        wxLogError("Error - The report file is the input file and will not be overwritten:\n%s", reportPath);
        return false;
    }
    // "<base>NNNNN.jpg": a number the run may write.
    const wxString full = name.GetFullPath();
    // With the base /out/pic, the path /out/pic00012.jpg leaves 17 - 8 - 4 = 5 characters, 00012,
    // and is refused; pic123.jpg passes, as output numbers have at least five digits. Numbers
    // above 99999 have more, so the length test has no upper limit.
    if (full.StartsWith(outputBase) && full.EndsWith(".jpg")) {
        const wxString number = full.Mid(outputBase.length(), full.length() - outputBase.length() - 4);
        if (number.length() >= 5 && number.IsNumber()) {
            wxLogError("Error - The report file has the name of an output file:\n%s", reportPath);
            return false;
        }
    }
    // The first test is for the folder that holds the report, the second for a folder at the
    // report's own path.
    if (name.DirExists() && wxFileName::DirExists(full)) {
        wxLogError("Error - The report file is a folder:\n%s", reportPath);
        return false;
    }
    // A FIFO or a device would block the run or take XML it must not have.
    struct stat status;
    // A failing stat, as for a report that does not exist yet, is no reason to refuse;
    // CanWriteFile decides then.
    if (stat(full.fn_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        wxLogError("Error - The report file is not a regular file and will not be written:\n%s", reportPath);
        return false;
    }
    return CanWriteFile(name);
}

// Works in one pass, character by character, so the ampersands it inserts are not escaped again:
// R&D grows from 3 characters to 7. Both kinds of quotes are escaped, which makes the result fit
// for attributes as well as element text.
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
            // Carriage returns are dropped here too. The break leaves only the switch, so the loop
            // goes on with the next character.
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
    // Fills the local parts and not a buffer shared by the process, so calls from several threads
    // don't disturb each other.
    gmtime_r(&now, &parts);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Only closes the file. Without a call to Close before, the report keeps its records but has no
// run_end and no closing root tag.
RunReport::~RunReport()
{
    if (file)
        fclose(file);
}

bool RunReport::Open(const wxString& reportPath, const ExtractionSettings& settings, const ReportSource& source)
{
    path = reportPath;
    parentsRemembered = settings.embedded != EmbeddedImages::Keep;
    // Empties a file already at this path, so the path has to be checked before.
    file = fopen(reportPath.fn_str(), "w");
    if (!file) {
        OpenFailedMessage(reportPath);
        return false;
    }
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
    // An input that lists no files of its own is named by its path, so the source always has an
    // image_filename.
    if (source.files.empty())
        head += "    " + Element("image_filename", source.path) + "\n";
    for (const wxString& name : source.files)
        head += "    " + Element("image_filename", name) + "\n";
    head += "  </source>\n";
    // The fingerprint has no quotes in the format because Quoted brings them.
    head += wxString::Format("  <salvora:source size=\"%lld\" kind=\"%s\" fingerprint=%s/>\n",
                             static_cast<long long>(source.length), source.isDevice ? "device" : "file",
                             Quoted(source.fingerprint));
    head += SettingsElement(settings);
    Write(head);
    return !failed;
}

bool RunReport::Reopen(const wxString& reportPath, const ExtractionSettings& settings)
{
    path = reportPath;
    parentsRemembered = settings.embedded != EmbeddedImages::Keep;
    const ResumePoint& point = settings.resume;
    // Cut only the file that was judged, as it was judged.
    const int fd = ::open(reportPath.fn_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps it from waiting on a
    // FIFO.
    if (fd < 0 || fstat(fd, &status) != 0) {
        if (fd >= 0)
            ::close(fd);
        OpenFailedMessage(reportPath);
        return false;
    }
    // Device and inode show that it is the same file, the size that nothing was added or cut
    // since. The test uses the open descriptor, so the file checked is the one cut below even if
    // the path is renamed meanwhile.
    if (!S_ISREG(status.st_mode) || static_cast<uint64_t>(status.st_dev) != point.reportDevice ||
        static_cast<uint64_t>(status.st_ino) != point.reportInode || status.st_size != point.reportSize) {
        ::close(fd);
        wxLogError("Error - The report to resume from changed after it was read:\n%s", reportPath);
        return false;
    }
    // With a reportSize of 5000 and a reportLength of 4800, the last 200 bytes go and writing
    // continues at 4800. Once fdopen succeeds, file owns the descriptor and fclose closes it;
    // until then each failure must close fd by hand.
    if (ftruncate(fd, static_cast<off_t>(point.reportLength)) != 0 || lseek(fd, 0, SEEK_END) < 0 ||
        !(file = fdopen(fd, "a"))) {
        ::close(fd);
        OpenFailedMessage(reportPath);
        return false;
    }
    Write(wxString::Format("  <salvora:resumed position=\"%lld\" time=\"%s\"/>\n",
                           static_cast<long long>(point.position), UtcTimestamp()));
    return !failed;
}

// Collects the whole record and passes it to Write once, so it is flushed as one piece.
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
    // Digests go in unescaped, and an empty one leaves its element out.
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
    // Zero means that there is no such image, here and for the parent below.
    if (r.duplicateOf != 0)
        text += wxString::Format(" duplicate_of=\"%d\"", r.duplicateOf);
    if (r.embeddedIn != 0)
        text += wxString::Format(" parent=\"%d\"", r.embeddedIn);
    // Where a kept image's segments end: a resumed run finds the images
    // embedded in it from this.
    if (parentsRemembered && r.fate == ImageFate::Kept && !r.apart)
        text += wxString::Format(" header_bytes=\"%llu\"", static_cast<unsigned long long>(r.headerBytes));
    // Ends the tag left open since the image element began, so new attributes must be added above
    // this line.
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
    // One known fact is enough for the element; each attribute then depends on its own fact.
    // Width, height, components and coding need a frame.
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

// Has to come before Close: once the file is closed, Write drops the text silently.
void RunReport::Unreadable(const std::vector<MediaRange>& ranges)
{
    for (const MediaRange& range : ranges)
        Write(wxString::Format("  <salvora:unreadable offset=\"%lld\" length=\"%lld\"/>\n",
                               static_cast<long long>(range.offset), static_cast<long long>(range.length)));
}

void RunReport::BeforeMessages(std::function<void()> call)
{
    beforeMessage = std::move(call);
    // Remembers the calling thread as the run's own, so this must be called from that thread.
    runThread = std::this_thread::get_id();
}

void RunReport::Message(const wxString& level, const wxString& message)
{
    // Messages from other threads skip the call and may therefore stand before records of images
    // finished earlier.
    if (beforeMessage && std::this_thread::get_id() == runThread)
        beforeMessage();
    Write("  <salvora:message level=" + Quoted(level) + ">" + XmlEscaped(message) + "</salvora:message>\n");
}

// A second call, or one without an open report, returns false. The status goes in unescaped, so it
// must hold no XML special characters.
bool RunReport::Close(const ExtractionCounters& counters, const wxString& status, int64_t position)
{
    if (!file)
        return false;
    Write(wxString::Format(
        "  <salvora:run_end status=\"%s\" position=\"%lld\" end_time=\"%s\" headers=\"%d\" files=\"%d\" "
        "complete=\"%d\" filtered=\"%d\"/>\n</dfxml>\n",
        status, static_cast<long long>(position), UtcTimestamp(), counters.headersFound, counters.filesExtracted,
        counters.completeFiles, counters.filtered));
    // Closing can still report a write error, so its result counts towards failed.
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
    // Counts must be in UTF-8 bytes, not characters: é is one character but two bytes.
    const wxScopedCharBuffer bytes = text.utf8_str();
    if (fwrite(bytes.data(), 1, bytes.length(), file) != bytes.length() || fflush(file) != 0) {
        // Set before the error is reported, so if that leads back to Message, Write returns at
        // once and does not fail again.
        failed = true;
        FileWriteErrorMessage(path);
    }
}

}  // namespace salvora
