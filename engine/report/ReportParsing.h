#pragma once
// What the two readers of reports (a resumed run's, and the one that hands
// records to the results window) share: the namespaces, attribute values as
// written, numbers, and libxml2's error text and parser clean-up.

#include <cstdint>
#include <libxml/parser.h>
#include <map>
#include <string>

namespace salvora::report_parsing {

constexpr char kDfxmlNamespace[] = "http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML";
/// How much of the report is fed to the parser at a time.
constexpr size_t kChunk = 64 * 1024;
constexpr char kDocumentTypeRefusal[] = "it holds a document type declaration, which no report of this program has";

enum class Space { Dfxml, Ours, Other };

using Attributes = std::map<std::string, std::string>;

/// A decimal number of at most 18 digits (it fits 64 bits), not above max.
bool Number(const std::string& text, int64_t max, int64_t& value);

Space SpaceOf(const xmlChar* uri);

/// The attributes without a namespace or in ours, by local name, their values
/// as written: the parser substitutes no entities, and an ampersand written as
/// a reference ("&#38;") is put back.
Attributes AttributesOf(int count, const xmlChar** attributes);

/// Keeps the first error the parser reports ("line N: what"); warnings and
/// later errors leave it as it is.
void KeepFirstError(std::string& kept, const xmlError* error);

/// A message callback that says nothing: errors come through KeepFirstError.
void Quiet(void*, const char*, ...);

void FreeParser(xmlParserCtxt* parser);

}  // namespace salvora::report_parsing
