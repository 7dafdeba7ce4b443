#pragma once
// The pieces of XML text the report is made of.

#include <wx/string.h>

namespace salvora {

/// The namespace of this project's own report elements.
inline constexpr char kReportNamespace[] = "urn:salvora:report:1";

/// Text with the five XML special characters escaped and characters XML 1.0
/// cannot hold (control characters other than tab and line feed) dropped.
wxString XmlEscaped(const wxString& text);

/// "<name>value</name>" with the value escaped.
wxString XmlElement(const char* name, const wxString& value);

/// The value escaped and in double quotes, for an attribute.
wxString XmlQuoted(const wxString& value);

/// The current time as an xs:dateTime in UTC ("2026-12-17T05:20:36Z").
wxString UtcTimestamp();

}  // namespace salvora
