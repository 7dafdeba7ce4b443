#include "XmpContainer.h"

#include <cstring>

namespace salvora {

namespace {

constexpr char kXmpName[] = "http://ns.adobe.com/xap/1.0/";  // followed by a zero byte
// A number longer than this is no byte count of a phone's file.
constexpr size_t kMaxDigits = 12;

bool NameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

// The value of a property whose qualified name ends in ":" + local, in
// [from, to): as an attribute (local="value" or 'value') or as an element
// (<p:local>value</p:local>). found is false when it is not there.
std::string Property(const std::string& text, size_t from, size_t to, const std::string& local, bool& found)
{
    const std::string key = ":" + local;
    found = false;
    for (size_t at = text.find(key, from); at != std::string::npos && at < to; at = text.find(key, at + 1)) {
        size_t q = at + key.size();
        if (q < to && NameChar(text[q]))
            continue;  // a longer name ("LengthX")
        // The prefix before the colon must be a name.
        if (at == 0 || !NameChar(text[at - 1]))
            continue;
        size_t p = at;
        while (p > from && NameChar(text[p - 1]))
            --p;
        const char before = p > 0 ? text[p - 1] : ' ';
        if (before == '<') {
            // An element: its text up to the next '<'.
            const size_t close = text.find('>', q);
            if (close == std::string::npos || close >= to || text[close - 1] == '/')
                continue;
            const size_t end = text.find('<', close + 1);
            if (end == std::string::npos || end > to)
                continue;
            found = true;
            return text.substr(close + 1, end - close - 1);
        }
        if (before != ' ' && before != '\t' && before != '\n' && before != '\r')
            continue;  // inside a value or a closing tag
        while (q < to && (text[q] == ' ' || text[q] == '\t' || text[q] == '\n' || text[q] == '\r'))
            ++q;
        if (q >= to || text[q] != '=')
            continue;
        ++q;
        while (q < to && (text[q] == ' ' || text[q] == '\t' || text[q] == '\n' || text[q] == '\r'))
            ++q;
        if (q >= to || (text[q] != '"' && text[q] != '\''))
            continue;
        const size_t end = text.find(text[q], q + 1);
        if (end == std::string::npos || end >= to)
            continue;
        found = true;
        return text.substr(q + 1, end - q - 1);
    }
    return std::string();
}

// A whole number of decimal digits (spaces around allowed), or false.
bool Number(std::string value, uint64_t& out)
{
    const size_t first = value.find_first_not_of(" \t\r\n");
    const size_t last = value.find_last_not_of(" \t\r\n");
    if (first == std::string::npos)
        return false;
    value = value.substr(first, last - first + 1);
    if (value.empty() || value.size() > kMaxDigits)
        return false;
    out = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

XmpContainer Refused(XmpContainer container, const char* why)
{
    container.valid = false;
    container.problem = why;
    container.items.clear();
    container.microVideoLength = 0;
    return container;
}

}  // namespace

XmpContainer ReadXmpContainer(const uint8_t* data, size_t n)
{
    XmpContainer container;
    const size_t nameLength = sizeof kXmpName;  // with its zero byte
    if (n < nameLength || std::memcmp(data, kXmpName, nameLength) != 0)
        return container;
    const std::string text(reinterpret_cast<const char*>(data) + nameLength, n - nameLength);

    const size_t directory = text.find(":Directory");
    bool microFound = false;
    const std::string micro = Property(text, 0, text.size(), "MicroVideoOffset", microFound);
    if (directory == std::string::npos && !microFound)
        return container;
    container.found = true;
    // A packet is XML: its metadata element or its RDF element is there.
    if (text.find("<x:xmpmeta") == std::string::npos && text.find("<rdf:RDF") == std::string::npos)
        return Refused(container, "its XMP packet is not XML");

    if (directory != std::string::npos) {
        const size_t end = text.find(":Directory>", directory + 1);
        if (end == std::string::npos || end <= directory)
            return Refused(container, "its XMP container directory is not closed");
        // The items: each list entry, or each item element where there is no list.
        std::string mark = "<rdf:li";
        if (text.find(mark, directory) == std::string::npos || text.find(mark, directory) > end)
            mark = ":Item";
        std::vector<size_t> starts;
        for (size_t at = text.find(mark, directory); at != std::string::npos && at < end;
             at = text.find(mark, at + 1)) {
            // ":Item" also begins ":Item>" closing tags and the properties' own prefix ("Item:Mime"
            // has none of it); only the opening of an item element counts.
            if (mark == ":Item" && (text[at - 1] == '/' || !NameChar(text[at - 1]) ||
                                    (at + mark.size() < text.size() && NameChar(text[at + mark.size()]))))
                continue;
            if (mark == ":Item" && text.rfind('<', at) != std::string::npos &&
                text.compare(text.rfind('<', at), 2, "</") == 0)
                continue;
            starts.push_back(at);
            if (starts.size() > kMaxXmpItems)
                return Refused(container, "its XMP container lists too many items");
        }
        if (starts.size() < 2)
            return Refused(container, "its XMP container lists no item after the primary image");
        starts.push_back(end);
        for (size_t i = 0; i + 1 < starts.size(); ++i) {
            XmpItem item;
            bool has = false;
            item.mime = Property(text, starts[i], starts[i + 1], "Mime", has);
            if (!has)
                return Refused(container, "an item of its XMP container has no type");
            item.semantic = Property(text, starts[i], starts[i + 1], "Semantic", has);
            const std::string length = Property(text, starts[i], starts[i + 1], "Length", has);
            if (has && !Number(length, item.length))
                return Refused(container, "an item of its XMP container has a length that is not a number");
            if (i > 0 && item.length == 0)
                return Refused(container, "an item of its XMP container after the primary image has no length");
            const std::string padding = Property(text, starts[i], starts[i + 1], "Padding", has);
            if (has && !Number(padding, item.padding))
                return Refused(container, "an item of its XMP container has padding that is not a number");
            container.items.push_back(item);
        }
        container.valid = true;
        return container;
    }
    if (!Number(micro, container.microVideoLength) || container.microVideoLength == 0)
        return Refused(container, "its micro-video offset is not a number");
    container.valid = true;
    return container;
}

}  // namespace salvora
