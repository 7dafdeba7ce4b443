// Reading a report back to look at its records (ReportRecords.h), with
// libxml2's streaming parser: records are handed on one at a time, so a
// report of any length takes only one record's memory here.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ReportParsing.h"
#include "ReportRecords.h"
#include "ReportXml.h"
#include "Version.h"

namespace salvora {

namespace {

using namespace report_parsing;

constexpr size_t kLongestText = 64 * 1024;  // a file name or a digest is far shorter

// A missing attribute and an empty one both come back as an empty string, so callers that must
// tell them apart ask a.count first.
std::string Get(const Attributes& a, const char* name)
{
    const auto at = a.find(name);
    return at == a.end() ? std::string() : at->second;
}

// The state the parser callbacks share while one report is read. StartElement fills record from
// attributes and chooses which text to collect, Characters gathers that text, and EndElement hands
// the finished record on. Once why is set the callbacks do nothing more.
struct Reader {
    const std::function<void(const ImageRecord&)>* each = nullptr;
    std::string why;  // the first reason to refuse: reading stops there
    std::string xmlError;
    // The elements now open, root first and the current one last, each with its namespace.
    std::vector<std::pair<Space, std::string>> open;
    bool rootSeen = false;
    std::string program, version, status;
    bool endSeen = false;
    int64_t records = 0;

    bool inRecord = false;
    bool hasImage = false;
    ImageRecord record;
    std::string filename, filesize, sha256, md5;
    // Where Characters appends, or null while the text is of no interest. It points into this same
    // object, so a Reader must stay in place while parsing runs.
    std::string* collecting = nullptr;

    void Refuse(const std::string& reason)
    {
        if (why.empty())
            why = reason;
    }
    // Looks at the last but one entry, since StartElement pushes the element itself before asking.
    // With dfxml, creator and program open, the parent tested is creator.
    bool Parent(Space space, const char* name) const
    {
        return open.size() >= 2 && open[open.size() - 2].first == space && open[open.size() - 2].second == name;
    }
    void Collect(std::string& into)
    {
        into.clear();
        collecting = &into;
    }
    void Image(const Attributes& a);
    void Picture(const Attributes& a);
    void EndOfRecord();
};

// Takes over the attributes of a record's <image> element. Every check comes before the first
// assignment, so a refused element changes nothing in record.
void Reader::Image(const Attributes& a)
{
    // The last three start at 0 because their attributes may be absent; for duplicate and parent 0
    // means there is none.
    int64_t number, offset, marker = 0, duplicate = 0, parent = 0;
    if (!Number(Get(a, "number"), INT32_MAX, number) || !Number(Get(a, "header_offset"), INT64_MAX, offset))
        return Refuse("a record's image number or offset cannot be read");
    // An odd marker is no reason to refuse: anything but two hexadecimal digits leaves 0. "E1"
    // becomes 225. Testing the digits first also keeps std::stoll from throwing.
    const std::string markerText = Get(a, "header_marker");
    if (markerText.size() == 2 && std::isxdigit(static_cast<unsigned char>(markerText[0])) &&
        std::isxdigit(static_cast<unsigned char>(markerText[1])))
        marker = std::stoll(markerText, nullptr, 16);
    // The writer leaves both attributes out when they are 0, so absence is normal, but one that is
    // present has to be readable.
    if ((a.count("duplicate_of") && !Number(Get(a, "duplicate_of"), INT32_MAX, duplicate)) ||
        (a.count("parent") && !Number(Get(a, "parent"), INT32_MAX, parent)))
        return Refuse("a record's image numbers cannot be read");
    const std::string complete = Get(a, "complete");
    if (complete != "0" && complete != "1")
        return Refuse("a record does not say whether its image is complete");
    // These texts must stay the same as those of VerdictName in ReportWriter.cpp, and the fates
    // below the same as FateName's: a text known on one side alone makes the whole report refused.
    static const std::map<std::string, DecodeVerdict> verdicts{{"not checked", DecodeVerdict::NotChecked},
                                                              {"decodes", DecodeVerdict::Decodes},
                                                              {"does not decode", DecodeVerdict::DoesNotDecode},
                                                              {"over budget", DecodeVerdict::OverBudget}};
    static const std::map<std::string, ImageFate> fates{{"kept", ImageFate::Kept},
                                                       {"not kept", ImageFate::Rejected},
                                                       {"write failed", ImageFate::WriteFailed},
                                                       {"not written", ImageFate::NotWritten}};
    const auto verdict = verdicts.find(Get(a, "decodes"));
    const auto fate = fates.find(Get(a, "fate"));
    if (verdict == verdicts.end() || fate == fates.end())
        return Refuse("a record's verdict or fate cannot be read");
    record.number = static_cast<int>(number);
    record.headerOffset = offset;
    record.headerMarker = static_cast<uint8_t>(marker);
    record.complete = complete == "1";
    record.decodes = verdict->second;
    record.fate = fate->second;
    // The writer adds this attribute only for a name no file was written under, so a missing one
    // means false.
    record.wouldBeName = Get(a, "written") == "0";
    record.reason = wxString::FromUTF8(Get(a, "reason"));
    record.duplicateOf = static_cast<int>(duplicate);
    record.embeddedIn = static_cast<int>(parent);
}

// Takes what the image says of itself. The frame's numbers go together: when width is there,
// height and components must be readable too. The date, make and model are optional and end up
// empty when absent.
void Reader::Picture(const Attributes& a)
{
    ImageFacts& f = record.facts;
    if (a.count("width")) {
        int64_t width, height, components;
        // 65535 is the largest value of uint16_t, the type width and height are cast to below.
        if (!Number(Get(a, "width"), 65535, width) || !Number(Get(a, "height"), 65535, height) ||
            !Number(Get(a, "components"), 255, components))
            return Refuse("a record's frame size cannot be read");
        f.hasFrame = true;
        f.width = static_cast<uint16_t>(width);
        f.height = static_cast<uint16_t>(height);
        f.components = static_cast<int>(components);
        f.progressive = Get(a, "coding") == "progressive";
    }
    f.exifDateTimeOriginal = wxString::FromUTF8(Get(a, "date_time_original"));
    f.cameraMake = wxString::FromUTF8(Get(a, "make"));
    f.cameraModel = wxString::FromUTF8(Get(a, "model"));
}

// Runs at the end tag of a <fileobject>, when the collected texts are complete, and passes the
// record to the caller. The callback gets a reference to an object the next record overwrites, so
// it must copy what it wants to keep.
void Reader::EndOfRecord()
{
    if (!hasImage)
        return Refuse("a record has no <image> element of this program");
    int64_t length;
    if (!Number(filesize, INT64_MAX, length))
        return Refuse("a record's file size cannot be read");
    record.length = static_cast<uint64_t>(length);
    record.name = wxString::FromUTF8(filename);
    record.sha256 = wxString::FromUTF8(sha256);
    record.md5 = wxString::FromUTF8(md5);
    ++records;
    (*each)(record);
}

void StartElement(void* context, const xmlChar* localName, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
                  int count, int, const xmlChar** attributes)
{
    Reader& r = *static_cast<Reader*>(context);
    // The parser may still report elements from the rest of a chunk after a refusal; they are
    // ignored here.
    if (!r.why.empty())
        return;
    // Elements are told apart by namespace URI, not by prefix, so a report that binds another
    // prefix reads the same.
    const Space space = SpaceOf(uri);
    const std::string name(reinterpret_cast<const char*>(localName));
    r.open.emplace_back(space, name);
    // A child element ends the collecting of its parent's text; the branches below start it again
    // where wanted.
    r.collecting = nullptr;
    if (!r.rootSeen) {
        r.rootSeen = true;
        if (space != Space::Dfxml || name != "dfxml")
            r.Refuse("it is not a report of this program");
        return;
    }
    if (space == Space::Dfxml) {
        if ((name == "program" || name == "version") && r.Parent(Space::Dfxml, "creator")) {
            r.Collect(name == "program" ? r.program : r.version);
        } else if (name == "fileobject") {
            // The writer puts <creator> ahead of the records, so the program's name is known by
            // the first one. A DFXML file of another tool stops here, before any record is handed
            // on.
            if (r.program != kProductName)
                return r.Refuse("it is not a report of this program");
            if (r.inRecord)
                return r.Refuse("a record lies inside another");
            r.inRecord = true;
            r.hasImage = false;
            // Starts from an empty record, so that a field the new one lacks does not keep the
            // previous record's value.
            r.record = ImageRecord();
            r.filename.clear();
            r.filesize.clear();
            r.sha256.clear();
            r.md5.clear();
        } else if (r.inRecord && r.Parent(Space::Dfxml, "fileobject") && (name == "filename" || name == "filesize")) {
            r.Collect(name == "filename" ? r.filename : r.filesize);
        } else if (r.inRecord && name == "byte_run" && r.Parent(Space::Dfxml, "byte_runs")) {
            const Attributes a = AttributesOf(count, attributes);
            int64_t fileOffset, imgOffset, length;
            if (!Number(Get(a, "file_offset"), INT64_MAX, fileOffset) || !Number(Get(a, "img_offset"), INT64_MAX, imgOffset) ||
                !Number(Get(a, "len"), INT64_MAX, length))
                return r.Refuse("a record's byte runs cannot be read");
            // file_offset is the place in the recovered file and img_offset the place in the
            // input, and ByteRun takes the input's first: file_offset 4096, img_offset 1052672 and
            // len 512 become {1052672, 512, 4096}.
            r.record.runs.push_back(
                ByteRun{imgOffset, static_cast<uint64_t>(length), static_cast<uint64_t>(fileOffset)});
        } else if (r.inRecord && name == "hashdigest" && r.Parent(Space::Dfxml, "fileobject")) {
            // A digest of another type, such as sha1, leaves collecting null, so its text is
            // dropped.
            const std::string type = Get(AttributesOf(count, attributes), "type");
            if (type == "sha256")
                r.Collect(r.sha256);
            else if (type == "md5")
                r.Collect(r.md5);
        }
    } else if (space == Space::Ours) {
        if (r.inRecord && r.Parent(Space::Dfxml, "fileobject")) {
            if (name == "image") {
                if (r.hasImage)
                    return r.Refuse("a record holds more than one <image> element");
                r.hasImage = true;
                r.Image(AttributesOf(count, attributes));
            } else if (name == "picture") {
                r.Picture(AttributesOf(count, attributes));
            } else if (name == "fragments") {
                // A count that is missing, unreadable or 1 is not refused; rejoinedPieces then
                // keeps its default.
                int64_t pieces;
                if (Number(Get(AttributesOf(count, attributes), "pieces"), INT32_MAX, pieces) && pieces > 1)
                    r.record.rejoinedPieces = static_cast<int>(pieces);
            }
        } else if (name == "run_end" && r.open.size() == 2) {
            // Two open elements are the root and this one, so an element of this name deeper down
            // does not count as the end of the run.
            if (r.endSeen)
                return r.Refuse("it holds more than one end");
            r.endSeen = true;
            r.status = Get(AttributesOf(count, attributes), "status");
        }
    }
}

void EndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    Reader& r = *static_cast<Reader*>(context);
    if (!r.why.empty() || r.open.empty())
        return;
    r.collecting = nullptr;
    // Copied before the pop, which destroys the entry.
    const auto element = r.open.back();
    r.open.pop_back();
    if (element.first == Space::Dfxml && element.second == "fileobject") {
        r.inRecord = false;
        r.EndOfRecord();
    }
}

// The parser may deliver one text in several calls, so each piece is appended and the limit
// applies to the sum: 65000 bytes held and a piece of 600 make 65600, over the 65536 allowed.
void Characters(void* context, const xmlChar* characters, int length)
{
    Reader& r = *static_cast<Reader*>(context);
    if (!r.why.empty() || !r.collecting)
        return;
    if (r.collecting->size() + static_cast<size_t>(length) > kLongestText)
        return r.Refuse("a text in it is too long to be one of this program's");
    r.collecting->append(reinterpret_cast<const char*>(characters), static_cast<size_t>(length));
}

void DocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    static_cast<Reader*>(context)->Refuse(kDocumentTypeRefusal);
}

void Error(void* context, xmlErrorPtr error) { KeepFirstError(static_cast<Reader*>(context)->xmlError, error); }

// Feeds the file to the parser chunk by chunk and returns the reason the report cannot be used, or
// an empty string when it was read to its end. Records reach the callback during the loop, before
// that verdict is known.
std::string Read(int fd, int64_t size, Reader& r)
{
    xmlInitParser();
    xmlSAXHandler sax;
    // Callbacks left null are skipped by libxml2, so just the events set below arrive.
    std::memset(&sax, 0, sizeof sax);
    // Without this mark libxml2 would not call the namespace-aware element callbacks.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = StartElement;
    sax.endElementNs = EndElement;
    sax.characters = Characters;
    sax.internalSubset = DocumentType;
    sax.externalSubset = DocumentType;
    sax.serror = Error;
    sax.warning = Quiet;
    sax.error = Quiet;
    sax.fatalError = Quiet;
    std::unique_ptr<xmlParserCtxt, decltype(&FreeParser)> parser(xmlCreatePushParserCtxt(&sax, &r, nullptr, 0, nullptr),
                                                                 FreeParser);
    if (!parser)
        return "it cannot be read (out of memory)";
    // No network, no entity substitution, the parser's size limits kept.
    xmlCtxtUseOptions(parser.get(), XML_PARSE_NONET);
    std::vector<char> chunk(kChunk);
    bool failed = false;
    // Reads no further than the size found at opening, so bytes appended meanwhile are left out. A
    // file that has become shorter gives a read of 0 and is refused.
    for (int64_t left = size; left > 0 && r.why.empty();) {
        const ssize_t got = ::read(fd, chunk.data(), static_cast<size_t>(std::min<int64_t>(left, kChunk)));
        if (got <= 0)
            return "it cannot be read";
        left -= got;
        if (xmlParseChunk(parser.get(), chunk.data(), static_cast<int>(got), 0) != 0) {
            failed = true;
            break;
        }
    }
    // The last call, with no data, tells the parser the document ends here, which turns an element
    // still open into an error.
    if (r.why.empty() && !failed && xmlParseChunk(parser.get(), nullptr, 0, 1) != 0)
        failed = true;
    // The order of these checks picks the reason given: a refusal by the callbacks first, then a
    // file that is no report at all, and damage after that, so some other broken XML file is not
    // called a damaged report.
    if (!r.why.empty())
        return r.why;
    if (!r.rootSeen || r.program != kProductName)
        return "it is not a report of this program";
    if (failed || !parser->wellFormed) {
        const std::string where = r.xmlError.empty() ? std::string() : " (" + r.xmlError + ")";
        // The writer puts run_end last, just before the root's end tag. Broken XML without it is a
        // run cut short; broken XML with it was harmed in some other way.
        if (!r.endSeen)
            return "it was not closed: its run did not end cleanly" + where;
        return "it is damaged" + where;
    }
    if (!r.endSeen)
        return "it does not say how its run ended";
    return std::string();
}

}  // namespace

// Returns true with why empty when the whole report was read. On false, each may already have been
// called for the records before the trouble, so the caller must be ready to discard them.
bool ReadReportRecords(const wxString& path, const std::function<void(const ImageRecord&)>& each,
                       ReportSummary& summary, wxString& why)
{
    // Opened without waiting (a FIFO or a device would block).
    const int fd = ::open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat status;
    std::string reason;
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        reason = "it cannot be read";
    } else if (!S_ISREG(status.st_mode)) {
        reason = "it is not a regular file";
    } else {
        Reader r;
        r.each = &each;
        reason = Read(fd, status.st_size, r);
        // Filled in whatever Read returned, so a damaged report still gives its version and the
        // number of records handed on. When the file could not be opened or is not a regular one,
        // summary stays untouched.
        summary.version = wxString::FromUTF8(r.version);
        summary.status = wxString::FromUTF8(r.status);
        summary.records = r.records;
    }
    if (fd >= 0)
        ::close(fd);
    why = wxString::FromUTF8(reason);
    return reason.empty();
}

}  // namespace salvora
