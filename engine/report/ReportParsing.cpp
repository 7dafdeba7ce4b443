/*
 * Helpers for libxml2's SAX2 callbacks that turn raw parser arguments into standard strings,
 * checked numbers and a single error text, and keep no state of their own.
 */
#include "ReportParsing.h"

#include <cstring>
#include <libxml/tree.h>

#include "ReportXml.h"

namespace salvora::report_parsing {

bool Number(const std::string& text, int64_t max, int64_t& value)
{
    // Eighteen nines stay below the 64-bit limit of about 9.2e18, so std::stoll can neither
    // overflow nor throw; signs and spaces are refused too.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoll(text);
    return value <= max;
}

Space SpaceOf(const xmlChar* uri)
{
    if (uri == nullptr)
        return Space::Other;
    if (std::strcmp(reinterpret_cast<const char*>(uri), kDfxmlNamespace) == 0)
        return Space::Dfxml;
    if (std::strcmp(reinterpret_cast<const char*>(uri), kReportNamespace) == 0)
        return Space::Ours;
    return Space::Other;
}

Attributes AttributesOf(int count, const xmlChar** attributes)
{
    Attributes out;
    for (int i = 0; i < count; ++i) {
        const xmlChar** a = attributes + 5 * i;  // local name, prefix, namespace, value, value end
        if (a[2] != nullptr && std::strcmp(reinterpret_cast<const char*>(a[2]), kReportNamespace) != 0)
            continue;
        // The value is not null-terminated; its end pointer gives the length.
        std::string value(reinterpret_cast<const char*>(a[3]), static_cast<size_t>(a[4] - a[3]));
        // Stepping past the restored ampersand keeps it from being read again: "&#38;#38;" becomes
        // "&#38;", not "&".
        for (size_t at = 0; (at = value.find("&#38;", at)) != std::string::npos; ++at)
            value.replace(at, 5, "&");
        out[reinterpret_cast<const char*>(a[0])] = value;
    }
    return out;
}

void KeepFirstError(std::string& kept, const xmlError* error)
{
    if (!kept.empty() || !error || error->level < XML_ERR_ERROR)
        return;
    std::string message = error->message ? error->message : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    kept = "line " + std::to_string(error->line) + ": " + message;
}

void Quiet(void*, const char*, ...) {}

void FreeParser(xmlParserCtxt* parser)
{
    // xmlFreeParserCtxt leaves the document tree alone, so the tree is freed first, while myDoc
    // can still be read.
    if (parser->myDoc)
        xmlFreeDoc(parser->myDoc);
    xmlFreeParserCtxt(parser);
}

}  // namespace salvora::report_parsing
