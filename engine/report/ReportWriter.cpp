/*
 * Writes a run's report as an XML document that grows on disk while the run goes on. Open starts a
 * new file with its head, or Reopen cuts an earlier one after its last record; Add then appends a
 * record per call, and Close adds the run's end and the root's end tag. Messages, unreadable
 * ranges and the like are held under a lock as finished elements and go out inside the next record
 * or at Close. The first failed write stops all later ones and makes Close return false.
 */
#include "ReportWriter.h"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <jpeglib.h>
#include <openssl/crypto.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <wx/log.h>
#include <wx/version.h>

#include "FileMessages.h"
#include "ReportPathCheck.h"
#include "ReportSettings.h"
#include "ReportXml.h"
#include "Version.h"

namespace salvora {

namespace {

// The reader maps these texts back to the same values, so both sides must change together. With no
// default in the switch, a compiler that warns of unhandled enumerators points out a new fate.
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

// The reader refuses a record whose verdict is not one of these texts, so a new one has to be
// added there too.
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

// getpwuid gives null for a user without an entry, which is common in containers, and otherwise a
// pointer to storage later calls may overwrite, so the name is copied at once.
wxString UserName(uid_t uid)
{
    const passwd* entry = getpwuid(uid);
    return entry && entry->pw_name ? wxString(entry->pw_name) : wxString();
}

// Describes the machine, user and command line of this run. What cannot be found out is left out
// and does not fail the report. The start time is taken when this is called, while Open builds the
// head.
wxString ExecutionEnvironment(const ExtractionSettings& settings)
{
    wxString text = "    <execution_environment>\n";
    utsname names;
    if (uname(&names) == 0) {
        text += "      " + XmlElement("os_sysname", names.sysname) + "\n";
        text += "      " + XmlElement("os_release", names.release) + "\n";
        text += "      " + XmlElement("os_version", names.version) + "\n";
        text += "      " + XmlElement("host", names.nodename) + "\n";
        text += "      " + XmlElement("arch", names.machine) + "\n";
    }
    if (!settings.commandLine.empty())
        text += "      " + XmlElement("command_line", settings.commandLine) + "\n";
    const uid_t uid = getuid();
    text += "      " + XmlElement("uid", wxString::Format("%u", static_cast<unsigned>(uid))) + "\n";
    const wxString user = UserName(uid);
    if (!user.empty())
        text += "      " + XmlElement("username", user) + "\n";
    text += "      " + XmlElement("start_time", UtcTimestamp()) + "\n";
    text += "    </execution_environment>\n";
    return text;
}

// The compiler, wxWidgets and libjpeg values are fixed when the program is built, while
// OpenSSL_version asks the library loaded at run time.
wxString BuildEnvironment()
{
    wxString text = "    <build_environment>\n";
#if defined(__clang__)
    // Clang defines __GNUC__ as well, so it has to be tested first.
    text += "      " + XmlElement("compiler", wxString("clang ") + __clang_version__) + "\n";
#elif defined(__GNUC__)
    text += "      " + XmlElement("compiler", wxString("GCC ") + __VERSION__) + "\n";
#endif
    text += wxString::Format("      <library name=\"wxWidgets\" version=\"%d.%d.%d\"/>\n", wxMAJOR_VERSION,
                             wxMINOR_VERSION, wxRELEASE_NUMBER);
    text += wxString::Format("      <library name=\"libjpeg\" version=\"%d\"/>\n", JPEG_LIB_VERSION);
    text += "      <library name=\"OpenSSL\" version=" + XmlQuoted(OpenSSL_version(OPENSSL_VERSION)) + "/>\n";
    text += "    </build_environment>\n";
    return text;
}

// Where the report is cut to go on after its last record (after its head
// when it has none): just after the record's end tag and the line end that
// follows it. Found by the tags alone, so a report another tool indented or
// wrote on one line is cut as well.
size_t AfterLastRecord(const std::string& text)
{
    // The order matters: </source>, which ends the head, counts only when there is no record. With
    // </fileobject> found at 100, its 13 characters lead to 113, and a line end there moves the
    // cut to 114.
    for (const std::string tag : {"</fileobject>", "</source>"}) {
        size_t at = text.rfind(tag);
        if (at == std::string::npos)
            continue;
        at += tag.size();
        if (at < text.size() && text[at] == '\n')
            ++at;
        return at;
    }
    // Neither tag is there, so not even the head is complete; Reopen gives up on this value.
    return std::string::npos;
}

// The report's own elements in what stood after the last record, one each,
// without the white space around them; comments another tool added there
// are left out.
std::vector<wxString> OwnElements(const std::string& after)
{
    static const std::string kStart = "<salvora:";
    std::string text;
    // Copies the text between comments. A comment that is never closed swallows the rest.
    for (size_t at = 0; at < after.size();) {
        const size_t comment = after.find("<!--", at);
        text.append(after, at, comment == std::string::npos ? std::string::npos : comment - at);
        if (comment == std::string::npos)
            break;
        const size_t close = after.find("-->", comment + 4);
        at = close == std::string::npos ? after.size() : close + 3;
    }
    std::vector<wxString> elements;
    // Each element runs from its start mark to the next one, or to the end of the text. An end tag
    // begins with "</", which is not a start mark, so a message keeps its text and its end tag in
    // one piece.
    for (size_t at = text.find(kStart); at != std::string::npos;) {
        const size_t next = text.find(kStart, at + kStart.size());
        size_t end = next == std::string::npos ? text.size() : next;
        while (end > at && std::isspace(static_cast<unsigned char>(text[end - 1])))
            --end;
        elements.push_back(wxString::FromUTF8(text.data() + at, end - at));
        at = next;
    }
    return elements;
}

}  // namespace

// Closes the file without ending the document. A run that never reached Close thus leaves a report
// with no run_end, which the reader tells as a run that did not end cleanly.
ReportWriter::~ReportWriter()
{
    if (file)
        fclose(file);
}

bool ReportWriter::Open(const wxString& reportPath, const ExtractionSettings& settings, const ReportSource& source)
{
    path = reportPath;
    // Decides whether Add records header_bytes for kept images.
    parentsRemembered = settings.embedded != EmbeddedImages::Keep;
    // A negative length asks for a new or emptied file.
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
    // The fingerprint's placeholder has no quotation marks around it, since XmlQuoted brings its
    // own.
    head += wxString::Format("  <salvora:source size=\"%lld\" kind=\"%s\" fingerprint=%s/>\n",
                             static_cast<long long>(source.length), source.isDevice ? "device" : "file",
                             XmlQuoted(source.fingerprint));
    head += ReportSettingsElement(settings);
    // Without a volume layout the element is left out altogether; a layout without a partition
    // table says "none".
    if (source.volumes) {
        const VolumeLayout& layout = *source.volumes;
        head += "  <salvora:volumes table=" + XmlQuoted(layout.table.empty() ? wxString("none") : layout.table);
        if (!layout.tableNote.empty())
            head += " note=" + XmlQuoted(layout.tableNote);
        head += ">\n";
        for (const Volume& v : layout.volumes) {
            head += wxString::Format("    <salvora:volume kind=\"%s\" start=\"%lld\" length=\"%lld\"", VolumeKindName(v.kind),
                                     static_cast<long long>(v.start), static_cast<long long>(v.length));
            if (v.index >= 0)
                head += wxString::Format(" index=\"%d\"", v.index);
            if (!v.type.empty())
                head += " type=" + XmlQuoted(v.type);
            // The geometry is written only for a known file system. Otherwise a partition or a
            // whole medium says "unknown", with a note if there is one, and the other kinds of
            // volume say nothing.
            if (v.fsKnown)
                head += " file_system=" + XmlQuoted(v.fileSystem) +
                        wxString::Format(" fs_start=\"%lld\" block_size=\"%u\" cluster_size=\"%u\" first_block=\"%llu\" "
                                         "last_block=\"%llu\"",
                                         static_cast<long long>(v.fsStart), v.blockSize, v.clusterSize,
                                         static_cast<unsigned long long>(v.firstBlock),
                                         static_cast<unsigned long long>(v.lastBlock));
            else if (v.kind == Volume::Kind::Partition || v.kind == Volume::Kind::Whole)
                head += " file_system=\"unknown\"" + (v.note.empty() ? wxString() : " note=" + XmlQuoted(v.note));
            head += "/>\n";
        }
        head += "  </salvora:volumes>\n";
    }
    head += "  <metadata>\n    <dc:type>Carve Report</dc:type>\n  </metadata>\n";
    head += "  <creator version=\"1.0\">\n";
    head += "    " + XmlElement("program", kProductName) + "\n";
    head += "    " + XmlElement("version", kVersionNumber) + "\n";
    head += BuildEnvironment();
    head += ExecutionEnvironment(settings);
    head += "  </creator>\n";
    head += "  <source>\n";
    // An input made of several files names each of them; the path as given stands in when no files
    // are listed.
    if (source.files.empty())
        head += "    " + XmlElement("image_filename", source.path) + "\n";
    for (const wxString& name : source.files)
        head += "    " + XmlElement("image_filename", name) + "\n";
    // This end tag must stay the last thing in the head: AfterLastRecord cuts there when a report
    // has no record yet, and everything after it is taken for loose elements.
    head += "  </source>\n";
    Write(head);
    return !failed;
}

// Goes on with the report of an earlier run. The file is first opened for reading alone, to check
// it and find the cut, and only then opened for writing, so a report refused by these checks is
// left unchanged. The head is kept as the first run wrote it.
bool ReportWriter::Reopen(const wxString& reportPath, const ExtractionSettings& settings)
{
    path = reportPath;
    parentsRemembered = settings.embedded != EmbeddedImages::Keep;
    const ResumePoint& point = settings.resume;
    const int64_t keepBytes = point.reportLength;
    // Only the file that was judged, as it was judged, is cut.
    std::string kept;
    const int fd = ::open(reportPath.fn_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        if (fd >= 0)
            ::close(fd);
        OpenFailedMessage(reportPath);
        return false;
    }
    // A file put in its place has another inode, and one appended to has another size; both are
    // refused before anything is cut.
    if (!S_ISREG(status.st_mode) || static_cast<uint64_t>(status.st_dev) != point.reportDevice ||
        static_cast<uint64_t>(status.st_ino) != point.reportInode || status.st_size != point.reportSize) {
        ::close(fd);
        wxLogError("Error - The report to resume from changed after it was read:\n%s", reportPath);
        return false;
    }
    // The clamp keeps a negative length from becoming a huge size and a too long one from reading
    // past the end. Either case then fails the comparison of lengths below.
    kept.resize(static_cast<size_t>(std::clamp<int64_t>(keepBytes, 0, status.st_size)));
    const ssize_t got = ::pread(fd, &kept[0], kept.size(), 0);
    ::close(fd);
    kept.resize(got > 0 ? static_cast<size_t>(got) : 0);
    // A short read must not pass: the cut would be searched in part of the text, and records that
    // follow would be lost.
    const size_t cut = kept.size() == static_cast<size_t>(keepBytes) ? AfterLastRecord(kept) : std::string::npos;
    if (cut == std::string::npos) {
        OpenFailedMessage(reportPath);
        return false;
    }
    file = OpenReportFile(reportPath, static_cast<int64_t>(cut));
    if (!file)
        return false;
    // What stood behind the last record is cut from the file but still in kept. Holding it again
    // puts it into the next record, or before the run's end if no record follows.
    for (wxString& element : OwnElements(kept.substr(cut)))
        Hold(std::move(element));
    Hold(wxString::Format("<salvora:resumed position=\"%lld\" time=\"%s\"/>",
                          static_cast<long long>(point.position), UtcTimestamp()));
    return true;
}

// Appends one record. The text is built in full and passed to Write once, with the end tag and
// what was held meanwhile, so loose elements do not come between the parts of a record.
void ReportWriter::Add(const ImageRecord& r)
{
    wxString text = "  <fileobject>\n";
    text += "    " + XmlElement("filename", r.name) + "\n";
    text += "    <name_type>r</name_type>\n";
    text += wxString::Format("    <filesize>%llu</filesize>\n", static_cast<unsigned long long>(r.length));
    text += "    <byte_runs>\n";
    for (const ByteRun& run : r.runs)
        text += wxString::Format("      <byte_run file_offset=\"%llu\" img_offset=\"%lld\" len=\"%llu\"/>\n",
                                 static_cast<unsigned long long>(run.outputOffset),
                                 static_cast<long long>(run.inputOffset),
                                 static_cast<unsigned long long>(run.length));
    text += "    </byte_runs>\n";
    // A digest that is empty gets no element.
    if (!r.sha256.empty())
        text += "    <hashdigest type=\"sha256\">" + r.sha256 + "</hashdigest>\n";
    if (!r.sha1.empty())
        text += "    <hashdigest type=\"sha1\">" + r.sha1 + "</hashdigest>\n";
    if (!r.md5.empty())
        text += "    <hashdigest type=\"md5\">" + r.md5 + "</hashdigest>\n";
    // The marker is written as two hexadecimal digits, the one form the reader accepts: 225
    // becomes "E1".
    text += wxString::Format(
        "    <salvora:image number=\"%d\" header_offset=\"%lld\" header_marker=\"%02X\" complete=\"%d\" "
        "decodes=\"%s\" fate=\"%s\"",
        r.number, static_cast<long long>(r.headerOffset), r.headerMarker, r.complete ? 1 : 0,
        VerdictName(r.decodes), FateName(r.fate));
    if (r.wouldBeName)
        text += " written=\"0\"";
    if (!r.reason.empty())
        text += " reason=" + XmlQuoted(r.reason);
    // 0 means no such image; the reader restores 0 when the attribute is missing.
    if (r.duplicateOf != 0)
        text += wxString::Format(" duplicate_of=\"%d\"", r.duplicateOf);
    if (r.embeddedIn != 0)
        text += wxString::Format(" parent=\"%d\"", r.embeddedIn);
    // Where a kept image's segments end: a resumed run finds the images
    // embedded in it from this.
    if (parentsRemembered && r.fate == ImageFate::Kept && !r.apart)
        text += wxString::Format(" header_bytes=\"%llu\"", static_cast<unsigned long long>(r.headerBytes));
    text += "/>\n";
    if (r.database) {
        text += wxString::Format("    <salvora:database space=\"%s\" page=\"%u\"", r.deletedSpace ? "deleted" : "live",
                                 r.databasePage);
        if (!r.databaseNote.empty())
            text += " note=" + XmlQuoted(r.databaseNote);
        text += "/>\n";
    }
    // Where the image lay: its partition and file system, and whose blocks.
    if (r.volume.known) {
        text += "    <salvora:volume";
        // A negative number means no partition is known, and then its type and start are left out
        // with it.
        if (r.volume.partition >= 0)
            text += wxString::Format(" partition=\"%d\" partition_type=", r.volume.partition) +
                    XmlQuoted(r.volume.partitionType) +
                    wxString::Format(" partition_start=\"%lld\"", static_cast<long long>(r.volume.partitionStart));
        text += " file_system=" + XmlQuoted(r.volume.fileSystem.empty() ? wxString("none") : r.volume.fileSystem);
        text += "/>\n";
        // Blocks are listed only under a known volume. One without a path says just whether it was
        // allocated.
        for (const BlockUse& use : r.blocks) {
            text += wxString::Format("    <salvora:blocks img_offset=\"%lld\" len=\"%llu\" allocated=\"%d\"",
                                     static_cast<long long>(use.inputOffset),
                                     static_cast<unsigned long long>(use.length), use.allocated ? 1 : 0);
            if (!use.path.empty())
                text += wxString::Format(" inode=\"%llu\" path=", static_cast<unsigned long long>(use.inode)) +
                        XmlQuoted(use.path);
            text += "/>\n";
        }
    }
    if (!r.fragmentNote.empty()) {
        // Never less than 1, even when nothing was rejoined; the reader takes over only counts
        // above 1.
        text += wxString::Format("    <salvora:fragments pieces=\"%d\"", r.rejoinedPieces > 1 ? r.rejoinedPieces : 1);
        if (r.cluster != 0)
            text += wxString::Format(" cluster=\"%u\"", r.cluster);
        text += " note=" + XmlQuoted(r.fragmentNote) + "/>\n";
    }
    // What the image itself says, where it says it.
    const ImageFacts& f = r.facts;
    // With none of these known, the whole element is left out. The frame's attributes are written
    // together, which is why the reader can go by width alone.
    if (f.hasFrame || !f.exifDateTimeOriginal.empty() || !f.cameraMake.empty() || !f.cameraModel.empty()) {
        text += "    <salvora:picture";
        if (f.hasFrame)
            text += wxString::Format(" width=\"%u\" height=\"%u\" components=\"%d\" coding=\"%s\"", f.width,
                                     f.height, f.components, f.progressive ? "progressive" : "sequential");
        if (!f.exifDateTimeOriginal.empty())
            text += " date_time_original=" + XmlQuoted(f.exifDateTimeOriginal);
        if (!f.cameraMake.empty())
            text += " make=" + XmlQuoted(f.cameraMake);
        if (!f.cameraModel.empty())
            text += " model=" + XmlQuoted(f.cameraModel);
        text += "/>\n";
    }
    // A file taken whole: its images and where each lies.
    if (!r.wholeNote.empty()) {
        text += "    <salvora:whole_file note=" + XmlQuoted(r.wholeNote);
        if (r.parts.empty()) {
            text += "/>\n";
        } else {
            text += ">\n";
            for (const ImagePart& part : r.parts)
                text += wxString::Format("      <salvora:part kind=%s file_offset=\"%llu\" img_offset=\"%lld\" "
                                         "len=\"%llu\"/>\n",
                                         XmlQuoted(wxString(part.kind)),
                                         static_cast<unsigned long long>(part.outputOffset),
                                         static_cast<long long>(part.inputOffset),
                                         static_cast<unsigned long long>(part.length));
            text += "    </salvora:whole_file>\n";
        }
    }
    // Held elements must go in before the end tag: a resumed run cuts right after it, and what
    // lies inside the record stays.
    text += TakeHeld("    ");
    text += "  </fileobject>\n";
    Write(text);
}

// The ranges are held, not written at once, so they appear in the next record or at the end of the
// report.
void ReportWriter::Unreadable(const std::vector<MediaRange>& ranges)
{
    for (const MediaRange& range : ranges)
        Hold(wxString::Format("<salvora:unreadable offset=\"%lld\" length=\"%lld\"/>",
                              static_cast<long long>(range.offset), static_cast<long long>(range.length)));
}

// Must be called on the run's own thread, whose id is remembered here. An empty function resets
// the id to one that no running thread has, which switches the call off.
void ReportWriter::BeforeMessages(std::function<void()> call)
{
    beforeMessage = std::move(call);
    runThread = beforeMessage ? std::this_thread::get_id() : std::thread::id();
}

// Other threads fail the comparison of ids first, so they do not touch beforeMessage, which has no
// lock. The call runs with heldLock free, so it may add records itself.
void ReportWriter::Message(const wxString& level, const wxString& message)
{
    // Only the run's own thread publishes what is owed before its message;
    // another thread's message waits with the others for the next record.
    if (runThread.load() == std::this_thread::get_id() && beforeMessage)
        beforeMessage();
    // Held after the call above, so a record written by that call does not carry this message; the
    // next one does.
    Hold("<salvora:message level=" + XmlQuoted(level) + ">" + XmlEscaped(message) + "</salvora:message>");
}

// Ends the document and closes the file. True means every byte was written and the file closed
// without error; with no file open, as on a second call, it returns false.
bool ReportWriter::Close(const RunEnd& end)
{
    if (!file)
        return false;
    // The end element is a direct child of the root, the depth at which the reader looks for it.
    Write(TakeHeld("  ") + "  " + RunEndElement(end, UtcTimestamp()) + "\n</dfxml>\n");
    // Closing can still report a write error, so its result counts. The stream is gone even then,
    // hence the null below, which also keeps the destructor from closing it twice.
    if (fclose(file) != 0)
        failed = true;
    file = nullptr;
    if (failed)
        FileWriteErrorMessage(path);
    return !failed;
}

// May be called from any thread. The element must be complete XML, since it is later written as it
// is.
void ReportWriter::Hold(wxString element)
{
    const std::lock_guard<std::mutex> lock(heldLock);
    held.push_back(std::move(element));
}

// Swaps the list out under the lock and builds the text after releasing it, so other threads wait
// only briefly. Each element goes out once, in the order of arrival, on a line of its own.
wxString ReportWriter::TakeHeld(const wxString& indent)
{
    std::vector<wxString> taken;
    {
        const std::lock_guard<std::mutex> lock(heldLock);
        taken.swap(held);
    }
    wxString text;
    for (const wxString& element : taken)
        text += indent + element + "\n";
    return text;
}

// Every text for the file passes through here. After the first failure nothing more is written, so
// no later record follows a torn one.
void ReportWriter::Write(const wxString& text)
{
    if (!file || failed)
        return;
    // The length is counted in UTF-8 bytes, not characters: an "é" takes two.
    const wxScopedCharBuffer bytes = text.utf8_str();
    // Flushing each time hands the record to the system at once, so it outlives a killed process.
    if (fwrite(bytes.data(), 1, bytes.length(), file) != bytes.length() || fflush(file) != 0) {
        // Set before the error is logged, so that a Write reached through the logging returns at
        // once.
        failed = true;
        FileWriteErrorMessage(path);
    }
}

}  // namespace salvora
