/*
 * Decides whether the report of an interrupted run can be gone on with and, if so, works out the
 * position, the counts and the memory of earlier images to start from. ReadResumePoint opens the
 * file and hands it to Judge, which feeds it in chunks to a libxml2 push parser; the SAX callbacks
 * share one Reader, which holds the open elements, the current record and what finished records
 * left behind. A broken structure stops the reading through Refuse, while a damaged record is only
 * noted and told after the version, input and settings are compared. The resume point is filled in
 * after the last check.
 */
#include "ResumeReader.h"

#include <cstdarg>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/log.h>

#include "FragmentSearch.h"
#include "InputFingerprint.h"
#include "ReportParsing.h"
#include "MakerTrailer.h"
#include "ReportSettings.h"
#include "ReportXml.h"
#include "Version.h"

namespace salvora {

namespace {

using namespace report_parsing;

// An entry in the stack of open elements. The namespace is kept beside the name, so equal names
// from different namespaces are not mixed up.
struct Element {
    Space space;
    std::string name;
};

// What one record (a file object) holds that a resumed run needs.
struct RecordRead {
    bool hasImage = false;
    Attributes image;
    std::vector<ByteRun> runs;
    std::string sha256;
    bool badRun = false;
    bool hasFragments = false;
    Attributes fragments;
    std::vector<int64_t> partStarts;  // where each part of a file taken whole lies in the input
    int64_t trailerStart = 0;         // where its maker's trailer lies
    uint64_t trailerLength = 0;
    // Matters only for a kept image when whole files are remembered; in other runs the parts are
    // not used and the damage is passed over.
    bool badPart = false;
};

// The report being read, event by event.
struct Reader {
    xmlParserCtxtPtr parser = nullptr;
    bool skipDuplicates = false;
    bool rememberParents = false;
    bool rememberPieces = false;
    bool rememberWholeFiles = false;

    std::string why;  // the first reason to refuse: reading stops there
    std::string xmlError;
    std::vector<Element> open;
    bool rootSeen = false;
    bool namespacesAsWritten = false;
    // Points at a member of this same Reader (program, version or the record's sha256), so a
    // Reader must stay where it is while text is being gathered.
    std::string* collecting = nullptr;  // the text of the element being read goes here
    std::string text;

    std::map<std::string, int> seen;  // how often each element that must be unique appeared
    std::string program, version;
    Attributes source, settings, end;
    bool databaseMode = false;

    // Byte offsets in the file as xmlByteConsumed gives them. The place where the end element's
    // tag opens is not known directly, so the end of whatever came before it is used, and Judge
    // looks for the tag from there.
    long lastEnd = 0;     // where the last thing other than white space ended
    long endStart = -1;   // where the run's end element begins (at most here)
    std::string endName;  // its name as written (with its prefix)
    bool elementAfterEnd = false;

    RecordRead record;
    bool inRecord = false;
    int64_t records = 0;
    int64_t numbered = 0;
    int64_t completeKept = 0;
    // -1 lies below any valid offset, so a report without records still passes the test against a
    // position of 0.
    int64_t lastHeader = -1;
    int64_t lastKeptHeader = -1;
    // The records of the image a stopped run stopped on stand at or past the
    // position it goes on from: each record's marks, to leave them out then.
    struct Mark {
        int64_t offset;
        bool numbered, kept;
    };
    std::vector<Mark> marks;
    std::vector<std::pair<std::string, int>> keptHashes;
    std::deque<ResumedParent> parents;
    // Under rejoining, per record in order: its header offset and what it
    // claimed, and whether it was a kept rejoined image.
    struct PieceMark {
        int64_t offset;
        bool searched;  // the search looked at it (no image around it)
        std::vector<ByteRun> claimed;
        bool rejoinedKept;
    };
    std::vector<PieceMark> pieceMarks;
    std::deque<ResumedWholeFile> wholeFiles;

    // Once refused, the callbacks do nothing more and no further chunk is
    // fed. The parser is not stopped from inside a callback: that frees the
    // input the callback's own arguments still point into.
    void Refuse(const std::string& reason)
    {
        if (why.empty())
            why = reason;
    }
    // A record that cannot be taken is told after the settings are compared:
    // records are read as another run's settings made them.
    std::string recordProblem;
    void RecordProblem(const std::string& reason)
    {
        if (recordProblem.empty())
            recordProblem = reason;
    }
    void Moved() { lastEnd = xmlByteConsumed(parser); }
    bool Parent(Space space, const char* name) const
    {
        // StartElement pushes an element before it asks about it, so the element itself is on top
        // and its parent is the entry below.
        return open.size() >= 2 && open[open.size() - 2].space == space && open[open.size() - 2].name == name;
    }
    // Looks at the whole stack, so it also finds an ancestor further up than the parent.
    bool Within(Space space, const char* name) const
    {
        for (const Element& e : open)
            if (e.space == space && e.name == name)
                return true;
        return false;
    }
    void Unique(const std::string& name)
    {
        if (++seen[name] > 1)
            Refuse("it holds more than one <" + name + "> element");
    }
    void EndOfRecord();
};

// Runs when a fileobject closes, since only then are its image attributes, runs, hash and parts
// all known, and sorts them into the lists a resumed run needs. A problem leaves the record half
// counted, which does not matter: Judge refuses on recordProblem before it compares any counts.
void Reader::EndOfRecord()
{
    if (!record.hasImage)
        return RecordProblem("a record has no <image> element of this program");
    if (record.badRun)
        return RecordProblem("a record's byte runs are damaged");
    const Attributes& a = record.image;
    const auto get = [&a](const char* name) {
        const auto at = a.find(name);
        return at == a.end() ? std::string() : at->second;
    };
    // The limit INT32_MAX is what lets the number be cast to int further down. A number of 0 is
    // valid here and means the image is not counted among the numbered files.
    int64_t number, offset;
    if (!Number(get("number"), INT32_MAX, number) || !Number(get("header_offset"), INT64_MAX, offset))
        return RecordProblem("a record's image number or offset is damaged");
    const bool kept = get("fate") == "kept";
    ++records;
    lastHeader = std::max(lastHeader, offset);
    if (rememberPieces) {
        // An image with a parent lies inside another one and is marked as not searched; the mark
        // is still kept, as it may have claimed bytes.
        PieceMark mark{offset, a.count("parent") == 0, {}, false};
        int64_t pieces = 0;
        const auto note = record.fragments.find("note");
        if (record.hasFragments && get("complete") == "1" && note != record.fragments.end() &&
            Number(record.fragments.count("pieces") ? record.fragments.at("pieces") : std::string(), INT32_MAX,
                   pieces)) {
            // With 3 pieces and fate "kept" the runs are claimed and the image counts as rejoined.
            // With 1 piece the runs are claimed only under the whole-where-it-lies note, and the
            // image never counts as rejoined.
            if (pieces > 1 || note->second == kWholeWhereItLies)
                mark.claimed = record.runs;
            mark.rejoinedKept = pieces > 1 && get("fate") == "kept";
        }
        pieceMarks.push_back(std::move(mark));
    }
    // Marked before the return for images that were not kept: Judge must be able to take such a
    // record out of the counts again when a stopped run ended on it.
    marks.push_back(Mark{offset, number != 0, kept});
    if (number != 0)
        ++numbered;
    if (kept && get("complete") == "1")
        ++completeKept;
    if (!kept)
        return;
    lastKeptHeader = std::max(lastKeptHeader, offset);
    if (skipDuplicates) {
        // A SHA-256 is 32 bytes, so 64 hexadecimal digits. Without it the resumed run could not
        // tell a later copy of this image as a duplicate.
        if (record.sha256.size() != 64)
            return RecordProblem("a kept image's record has no SHA-256");
        keptHashes.emplace_back(record.sha256, static_cast<int>(number));
    }
    if (rememberWholeFiles && record.badPart)
        return RecordProblem("a kept file's parts are damaged");
    if (rememberWholeFiles && record.partStarts.size() > 1) {
        // The first part is the main image, whose header this record is.
        wholeFiles.push_back(ResumedWholeFile{static_cast<int>(number),
                                              {record.partStarts.begin() + 1, record.partStarts.end()},
                                              record.trailerStart, record.trailerLength});
        // Records come in report order, so the entry dropped from the front is the oldest and the
        // latest kRememberedParents stay.
        if (wholeFiles.size() > kRememberedParents)
            wholeFiles.pop_front();
    }
    // Only an image that has no parent itself is remembered as a possible parent of later ones.
    if (rememberParents && a.count("parent") == 0) {
        int64_t headerBytes;
        if (!Number(get("header_bytes"), INT64_MAX, headerBytes))
            return RecordProblem("a kept image's record does not say where its segments end");
        parents.push_back(ResumedParent{static_cast<int>(number), offset, record.runs,
                                        static_cast<uint64_t>(headerBytes)});
        if (parents.size() > kRememberedParents)
            parents.pop_front();
    }
}

// A resumed run writes on with the default namespace and the prefix of
// this program's own elements as it declares them at the root.
bool NamespacesAsWritten(int count, const xmlChar** namespaces)
{
    bool dfxml = false, ours = false;
    for (int i = 0; i < count; ++i) {
        // libxml2 passes the declarations as pairs of prefix and URI, so entry i sits at 2 * i and
        // 2 * i + 1. A null prefix is the default namespace, which must be the DFXML one.
        const char* prefix = reinterpret_cast<const char*>(namespaces[2 * i]);
        const char* uri = reinterpret_cast<const char*>(namespaces[2 * i + 1]);
        if (!prefix && uri && std::strcmp(uri, kDfxmlNamespace) == 0)
            dfxml = true;
        if (prefix && std::strcmp(prefix, "salvora") == 0 && uri && std::strcmp(uri, kReportNamespace) == 0)
            ours = true;
    }
    return dfxml && ours;
}

// Called by libxml2 for each start tag. The element goes on the stack first; after that the root
// is judged once, and later elements are picked by namespace, name and place. The call to Moved
// comes last, because the run_end branch still needs lastEnd as it was before this tag.
void StartElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                  int namespaceCount, const xmlChar** namespaces, int count, int, const xmlChar** attributes)
{
    Reader& r = *static_cast<Reader*>(context);
    if (!r.why.empty())
        return;
    const Space space = SpaceOf(uri);
    const std::string name(reinterpret_cast<const char*>(localName));
    r.open.push_back(Element{space, name});
    if (!r.rootSeen) {
        r.rootSeen = true;
        if (space != Space::Dfxml || name != "dfxml")
            return r.Refuse("it is not a report of this program");
        // An encoder on the input buffer means libxml2 is converting from another encoding, and
        // text appended in UTF-8 would then not fit the rest of the file.
        const xmlParserInputPtr input = r.parser->input;
        if (input && input->buf && input->buf->encoder)
            return r.Refuse(std::string("it is not encoded in UTF-8 (") +
                            (r.parser->encoding ? reinterpret_cast<const char*>(r.parser->encoding) : "another") +
                            "), and a resumed run writes on in UTF-8");
        r.namespacesAsWritten = NamespacesAsWritten(namespaceCount, namespaces);
        r.Moved();
        return;
    }
    // Set for anything opened once the end was seen, a child of the end element included; Judge
    // refuses such a report.
    if (r.endStart >= 0)
        r.elementAfterEnd = true;
    if (space == Space::Dfxml) {
        if ((name == "program" || name == "version") && r.Parent(Space::Dfxml, "creator")) {
            r.Unique(name);
            r.text.clear();
            r.collecting = name == "program" ? &r.program : &r.version;
        } else if (name == "fileobject") {
            if (r.inRecord)
                return r.Refuse("a record lies inside another");
            r.inRecord = true;
            // A fresh record, so that no run, hash or damage flag of the previous fileobject
            // carries over.
            r.record = RecordRead();
        } else if (r.inRecord && name == "byte_run" && r.Parent(Space::Dfxml, "byte_runs")) {
            const Attributes a = AttributesOf(count, attributes);
            int64_t fileOffset, imgOffset, length;
            const auto get = [&a](const char* key) { return a.count(key) ? a.at(key) : std::string(); };
            // A missing attribute is looked up as an empty string and so takes the same path as a
            // damaged one. The record is only flagged here, and EndOfRecord turns the flag into a
            // problem.
            if (!Number(get("file_offset"), INT64_MAX, fileOffset) || !Number(get("img_offset"), INT64_MAX, imgOffset) ||
                !Number(get("len"), INT64_MAX, length))
                r.record.badRun = true;
            else
                r.record.runs.push_back(ByteRun{imgOffset, static_cast<uint64_t>(length),
                                                static_cast<uint64_t>(fileOffset)});
        } else if (r.inRecord && name == "hashdigest" && r.Parent(Space::Dfxml, "fileobject")) {
            const Attributes a = AttributesOf(count, attributes);
            if (a.count("type") && (a.at("type") == "sha256" || a.at("type") == "SHA256")) {
                r.text.clear();
                r.collecting = &r.record.sha256;
            }
        }
    } else if (space == Space::Ours) {
        if (name == "image" && r.inRecord && r.Parent(Space::Dfxml, "fileobject")) {
            if (r.record.hasImage)
                return r.Refuse("a record holds more than one <image> element");
            r.record.hasImage = true;
            r.record.image = AttributesOf(count, attributes);
        } else if (name == "fragments" && r.inRecord && r.Parent(Space::Dfxml, "fileobject")) {
            r.record.hasFragments = true;
            r.record.fragments = AttributesOf(count, attributes);
        } else if (name == "part" && r.inRecord && r.Parent(Space::Ours, "whole_file")) {
            const Attributes a = AttributesOf(count, attributes);
            int64_t imgOffset, length;
            if (!Number(a.count("img_offset") ? a.at("img_offset") : "", INT64_MAX, imgOffset)) {
                r.record.badPart = true;
            } else {
                // Parts are kept in document order; EndOfRecord relies on the first one being the
                // main image.
                r.record.partStarts.push_back(imgOffset);
                // Images inside a maker's trailer are the file's own too: where it ends counts.
                if (a.count("kind") && a.at("kind") == kMakerTrailerPart) {
                    if (!Number(a.count("len") ? a.at("len") : "", INT64_MAX, length)) {
                        r.record.badPart = true;
                    } else {
                        r.record.trailerStart = imgOffset;
                        r.record.trailerLength = static_cast<uint64_t>(length);
                    }
                }
            }
        } else if (name == "source" && !r.Within(Space::Dfxml, "fileobject")) {
            r.Unique(name);
            r.source = AttributesOf(count, attributes);
        } else if (name == "settings" && !r.Within(Space::Dfxml, "fileobject")) {
            r.Unique(name);
            r.settings = AttributesOf(count, attributes);
        } else if (name == "database_mode") {
            r.databaseMode = true;
        } else if (name == "run_end") {
            r.Unique(name);
            // The stack must hold just the root and this element. Any deeper, and cutting the file
            // before it would leave an enclosing element open.
            if (r.open.size() != 2)
                return r.Refuse("its end does not stand at the top of the report");
            r.end = AttributesOf(count, attributes);
            r.endStart = r.lastEnd;
            // The prefix is kept because Judge compares this name with the raw bytes of the file,
            // where the tag reads "<salvora:run_end".
            r.endName = prefix ? std::string(reinterpret_cast<const char*>(prefix)) + ":" + name : name;
            r.elementAfterEnd = false;
        }
    }
    r.Moved();
}

void EndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    Reader& r = *static_cast<Reader*>(context);
    if (!r.why.empty())
        return;
    // Text is handed over only now, since libxml2 may deliver it through several calls of
    // Characters.
    if (r.collecting) {
        *r.collecting = r.text;
        r.collecting = nullptr;
    }
    // Copied before the pop, as a reference to the top entry would be left dangling.
    const Element element = r.open.back();
    r.open.pop_back();
    if (element.space == Space::Dfxml && element.name == "fileobject") {
        r.inRecord = false;
        r.EndOfRecord();
    }
    r.Moved();
}

void Characters(void* context, const xmlChar* characters, int length)
{
    Reader& r = *static_cast<Reader*>(context);
    if (!r.why.empty())
        return;
    const char* text = reinterpret_cast<const char*>(characters);
    if (r.collecting)
        r.text.append(text, static_cast<size_t>(length));
    // White space does not move lastEnd, so the indentation before the end element stays outside
    // the part counted as written. The first other character is enough to decide.
    for (int i = 0; i < length; ++i)
        if (!std::strchr(" \t\r\n", text[i])) {
            if (r.endStart >= 0)
                r.elementAfterEnd = true;
            r.Moved();
            return;
        }
}

// A comment ahead of the end element moves lastEnd past itself and so survives the cut.
void Passed(void* context, const xmlChar*) { static_cast<Reader*>(context)->Moved(); }
void PassedInstruction(void* context, const xmlChar*, const xmlChar*) { static_cast<Reader*>(context)->Moved(); }
void PassedCdata(void* context, const xmlChar*, int)
{
    Reader& r = *static_cast<Reader*>(context);
    if (r.endStart >= 0)
        r.elementAfterEnd = true;
    r.Moved();
}

// A report that declares a document type is refused outright, so entities it might declare there
// play no part in the reading.
void DocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    static_cast<Reader*>(context)->Refuse(kDocumentTypeRefusal);
}

void Error(void* context, xmlErrorPtr error) { KeepFirstError(static_cast<Reader*>(context)->xmlError, error); }

// Bytes of a regular file at an offset (white space after a cut).
std::string BytesAt(int fd, int64_t offset, size_t n)
{
    // pread leaves the file's read position alone. A short read gives a shorter string and a
    // failed one an empty string, so callers must check the size before they index.
    std::string bytes(n, '\0');
    const ssize_t got = pread(fd, bytes.data(), n, static_cast<off_t>(offset));
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

struct FileCloser {
    int fd;
    ~FileCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string Normalised(const wxString& value)
{
    // Attribute values come back with tabs and line ends as spaces.
    std::string text = value.utf8_string();
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// The first setting whose recorded value differs from this run's, named
// with both values; empty when they all agree.
std::string SettingsDifference(const Attributes& recorded, bool recordedDatabase, const ExtractionSettings& settings)
{
    const auto differs = [](const std::string& name, const std::string& was, const std::string& now) {
        return name + " was " + (was.empty() ? "not given" : "\"" + was + "\"") + ", now " +
               (now.empty() ? "not given" : "\"" + now + "\"");
    };
    Attributes expected;
    for (const auto& [name, value] : OutcomeSettings(settings)) {
        const std::string key = name.utf8_string();
        const std::string now = Normalised(value);
        expected[key] = now;
        // A setting absent from the report counts as empty, so it agrees with one that is empty
        // now.
        const auto at = recorded.find(key);
        const std::string was = at == recorded.end() ? std::string() : at->second;
        if (was != now)
            return differs(key, was, now);
    }
    // The first loop sees only the settings this run has; this one catches a recorded name that
    // this run does not know.
    for (const auto& [name, was] : recorded)
        if (expected.count(name) == 0)
            return differs(name, was, std::string());
    // The database mode is recorded as an element of its own, not as a settings attribute, so it
    // is compared apart.
    if (recordedDatabase != settings.sqlite)
        return differs("database_mode", recordedDatabase ? "1" : "", settings.sqlite ? "1" : "");
    return std::string();
}

// Reads and judges the report; an empty answer means it can be resumed and
// point holds where and how.
std::string Judge(int fd, const struct stat& status, const ExtractionSettings& settings, InputSource& input,
                  int64_t inputLength, ResumePoint& point, const std::function<bool()>& cancelled)
{
    xmlInitParser();
    xmlSAXHandler sax;
    // Handlers left null are not called, and with none of the tree-building ones set no document
    // tree grows in memory, however long the report is.
    std::memset(&sax, 0, sizeof sax);
    // Without this value libxml2 would not use the namespace-aware element handlers or the
    // structured error handler.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = StartElement;
    sax.endElementNs = EndElement;
    sax.characters = Characters;
    sax.ignorableWhitespace = Characters;
    sax.comment = Passed;
    sax.processingInstruction = PassedInstruction;
    sax.cdataBlock = PassedCdata;
    sax.internalSubset = DocumentType;
    sax.externalSubset = DocumentType;
    sax.serror = Error;
    sax.warning = Quiet;
    sax.error = Quiet;
    sax.fatalError = Quiet;

    Reader r;
    r.skipDuplicates = settings.skipDuplicates;
    r.rememberParents = settings.embedded != EmbeddedImages::Keep;
    r.rememberPieces = settings.fragments && !settings.segmented;
    r.rememberWholeFiles = settings.wholeFiles;
    // Declared after r, so the parser is freed first and the Reader its callbacks point to
    // outlives it.
    std::unique_ptr<xmlParserCtxt, decltype(&FreeParser)> parser(
        xmlCreatePushParserCtxt(&sax, &r, nullptr, 0, nullptr), FreeParser);
    if (!parser)
        return "it cannot be read (out of memory)";
    // Must be set before the first chunk is fed: the callbacks reach the parser through it for
    // byte positions and the encoding.
    r.parser = parser.get();
    // No network, no entity substitution, the parser's size limits kept.
    xmlCtxtUseOptions(r.parser, XML_PARSE_NONET);

    std::vector<char> chunk(kChunk);
    // Reads as many bytes as the file had when its status was taken. Anything appended since is
    // left out, and a file that has become shorter ends in a refusal.
    int64_t left = status.st_size;
    bool failed = false;
    while (left > 0 && r.why.empty()) {
        if (cancelled && cancelled())
            return "reading it was interrupted";
        const ssize_t got = read(fd, chunk.data(), static_cast<size_t>(std::min<int64_t>(left, kChunk)));
        if (got <= 0)
            return "it cannot be read";
        left -= got;
        if (xmlParseChunk(r.parser, chunk.data(), static_cast<int>(got), 0) != 0) {
            failed = true;
            break;
        }
    }
    // The closing call tells the parser that no more input comes; this is where a report cut off
    // in the middle shows up as an error.
    if (r.why.empty() && !failed && xmlParseChunk(r.parser, nullptr, 0, 1) != 0)
        failed = true;
    if (!r.why.empty())
        return r.why;
    if (!r.rootSeen)
        return "it is not a report of this program";
    if (r.program != kProductName)
        return "it is not a report of this program";
    if (r.version != kVersionNumber)
        return "it was written by another version";
    if (!r.namespacesAsWritten)
        return "its namespaces are declared otherwise than this program writes them, so it cannot be written on";
    // Malformed XML without an end element is the usual trace of a crash or a kill, so that is
    // named first and the parser's own message only follows it.
    if (failed || !r.parser->wellFormed) {
        if (r.endStart < 0)
            return "it was not closed (the run did not end cleanly)" +
                   (r.xmlError.empty() ? std::string() : "; " + r.xmlError);
        return "it is not well-formed XML" + (r.xmlError.empty() ? std::string() : " (" + r.xmlError + ")");
    }
    int64_t size;
    if (!Number(r.source.count("size") ? r.source.at("size") : "", INT64_MAX, size))
        return "it does not say the size of its input";
    // The size is compared first, so the fingerprint is computed only for an input that can still
    // match.
    if (size != inputLength)
        return "its input had another size";
    if (r.source.count("fingerprint") == 0 || r.source.at("fingerprint").empty())
        return "it does not hold its input's fingerprint";
    if (r.source.at("fingerprint") != InputFingerprint(input, inputLength).utf8_string())
        return "its input had other contents (the fingerprint of its blocks differs)";
    if (r.seen.count("settings") == 0)
        return "it does not say its run's settings";
    const std::string difference = SettingsDifference(r.settings, r.databaseMode, settings);
    if (!difference.empty())
        return "its run had other settings: " + difference;
    if (r.endStart < 0)
        return "it was not closed (the run did not end cleanly)";
    if (r.elementAfterEnd)
        return "something follows its end";
    if (!r.recordProblem.empty())
        return r.recordProblem;
    const auto get = [&r](const char* name) { return r.end.count(name) ? r.end.at(name) : std::string(); };
    const std::string runStatus = get("status");
    if (runStatus == "ended")
        return "its run was not interrupted: it reached the end of its input";
    // Each limit comes from a value already read: position within the input, files and filtered up
    // to headers, complete up to files. With 10 headers and 4 files, a complete count of 5 is
    // refused.
    int64_t position, headers, files, complete, filtered;
    if (runStatus.empty() || !Number(get("position"), inputLength, position) ||
        !Number(get("headers"), INT32_MAX, headers) || !Number(get("files"), headers, files) ||
        !Number(get("complete"), files, complete) || !Number(get("filtered"), headers, filtered))
        return "its end is damaged";
    // A run stopped by a fault (the reserve, a write error, an output name
    // or folder) goes on with the image it stopped on: that image's record,
    // which says why, stands at the position; it kept nothing.
    if (runStatus == "stopped" && r.lastKeptHeader < position) {
        // With a position of 5000, a kept record at 1000 and a failed, unnumbered one at 5000,
        // records falls from 2 to 1 and numbered stays 1. completeKept needs no change, because
        // the condition above rules out kept images from the position on.
        for (const Reader::Mark& mark : r.marks)
            if (mark.offset >= position) {
                --r.records;
                r.numbered -= mark.numbered ? 1 : 0;
            }
        // Worked out anew from the records that remain; in that example it becomes 1000 and passes
        // the next test.
        r.lastHeader = -1;
        for (const Reader::Mark& mark : r.marks)
            if (mark.offset < position)
                r.lastHeader = std::max(r.lastHeader, mark.offset);
    }
    // An image at the position itself is refused as well, because the resumed run starts there and
    // would meet it a second time.
    if (r.lastHeader >= position)
        return "it lists an image at byte " + std::to_string(r.lastHeader) +
               ", not before the position it would go on from (" + std::to_string(position) + ")";
    // Files and complete must match the records exactly. Headers is only an upper limit for
    // records, so a header may have been found without a record being written for it.
    if (files != r.numbered || complete != r.completeKept || r.records > headers || filtered > r.records)
        return "its end does not agree with its records (" + std::to_string(files) + " files counted, " +
               std::to_string(r.numbered) + " listed)";

    // The cut: after the last thing before the end element and the rest of
    // its line, provided the end element is what follows.
    int64_t cut = r.endStart;
    // Only these bytes are searched for the end tag; if more white space than this precedes it,
    // the tag is not found and the report is refused.
    const std::string after = BytesAt(fd, cut, 4096);
    size_t at = 0;
    while (at < after.size() && (after[at] == ' ' || after[at] == '\t' || after[at] == '\r'))
        ++at;
    if (at < after.size() && after[at] == '\n')
        cut += static_cast<int64_t>(at + 1);
    // If the bytes at endStart are a line feed, two spaces and "<salvora:run_end", the cut moves 1
    // byte on, tag starts at 1 and stops at 3, and the comparison begins at the "<". The new text
    // then starts on a fresh line.
    size_t tag = static_cast<size_t>(cut - r.endStart);
    while (tag < after.size() && std::strchr(" \t\r\n", after[tag]))
        ++tag;
    if (after.compare(tag, r.endName.size() + 1, "<" + r.endName) != 0)
        return "its end cannot be found in it";

    point.active = true;
    point.position = position;
    point.headersFound = static_cast<int32_t>(headers);
    point.filesExtracted = static_cast<int32_t>(files);
    point.completeFiles = static_cast<int32_t>(complete);
    point.filtered = static_cast<int32_t>(filtered);
    point.reportLength = cut;
    // Device, inode and size identify the file that was judged, so it can be recognised when the
    // report is reopened for writing.
    point.reportDevice = static_cast<uint64_t>(status.st_dev);
    point.reportInode = static_cast<uint64_t>(status.st_ino);
    point.reportSize = status.st_size;
    auto memory = std::make_shared<ResumeMemory>();
    // Hashes, parents and whole files come from kept images only, and a kept image at or past the
    // position has already led to a refusal, so these lists need no filter like the one below.
    memory->keptHashes = std::move(r.keptHashes);
    memory->parents.assign(r.parents.begin(), r.parents.end());
    // Only the images before the position count: one a stopped run stopped on
    // is done again.
    for (const Reader::PieceMark& mark : r.pieceMarks) {
        if (mark.offset >= position)
            continue;
        // The limit holds for the header offsets alone: the earliest ones are kept, while claimed
        // runs and the rejoined count go on growing.
        if (mark.searched && memory->headerOffsets.size() < kClusterHeaders)
            memory->headerOffsets.push_back(mark.offset);
        memory->claimed.insert(memory->claimed.end(), mark.claimed.begin(), mark.claimed.end());
        memory->rejoined += mark.rejoinedKept ? 1 : 0;
    }
    memory->wholeFiles.assign(r.wholeFiles.begin(), r.wholeFiles.end());
    point.memory = std::move(memory);
    return std::string();
}

}  // namespace

bool ReadResumePoint(const wxString& reportPath, const ExtractionSettings& settings, InputSource& input,
                     int64_t inputLength, ResumePoint& point, const std::function<bool()>& cancelled)
{
    // Opened without waiting (a FIFO or a device would block) and judged
    // before anything is read from it.
    FileCloser file{::open(reportPath.fn_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    struct stat status;
    if (file.fd < 0 || fstat(file.fd, &status) != 0) {
        wxLogError("Error - The report to resume from cannot be read:\n%s", reportPath);
        return false;
    }
    std::string why;
    // Tested on the open descriptor and not on the path, so the file that is judged is the very
    // one that gets read.
    if (!S_ISREG(status.st_mode))
        why = "it is not a regular file";
    else
        why = Judge(file.fd, status, settings, input, inputLength, point, cancelled);
    if (why.empty())
        return true;
    // After a refusal or an interrupted reading the caller gets a default point, whatever it
    // passed in.
    point = ResumePoint();
    wxLogError("Error - Cannot resume from this report: %s.\n%s", wxString::FromUTF8(why), reportPath);
    return false;
}

}  // namespace salvora
