/*
 * Turns values into XML text for the report: XmlElement and XmlQuoted both pass the value through
 * XmlEscaped, while UtcTimestamp yields only characters that need no escaping.
 */
#include "ReportXml.h"

#include <ctime>

namespace salvora {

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
            // Carriage returns go too: "a\r\nb" comes out as "a\nb".
            if (v < 0x20 && v != '\t' && v != '\n')
                break;  // not allowed in XML 1.0
            // Surrogates and these two noncharacters lie outside XML 1.0's character range; a
            // single one would make the whole report ill-formed.
            if (v == 0xFFFE || v == 0xFFFF || (v >= 0xD800 && v <= 0xDFFF))
                break;
            out += c;
        }
    }
    return out;
}

wxString XmlElement(const char* name, const wxString& value)
{
    return wxString::Format("<%s>%s</%s>", name, XmlEscaped(value), name);
}

wxString XmlQuoted(const wxString& value)
{
    return "\"" + XmlEscaped(value) + "\"";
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

}  // namespace salvora
