#include "ReportSettings.h"

#include "ReportXml.h"

namespace salvora {

namespace {

const char* HeaderTypeName(HeaderType type)
{
    switch (type) {
    case HeaderType::JFIF: return "JFIF";
    case HeaderType::EXIF: return "EXIF";
    default: return "Any";
    }
}

}  // namespace

wxString ReportSettingsElement(const ExtractionSettings& settings)
{
    return wxString::Format(
        "  <salvora:settings header_type=\"%s\" segmented=\"%d\" segment_size=\"%u\" gap_size=\"%u\" "
        "reverse=\"%d\" skip_first=\"%d\" skip_every_second=\"%d\" complete_only=\"%d\" report_only=\"%d\" "
        "output=%s/>\n",
        HeaderTypeName(settings.headerType), settings.segmented ? 1 : 0, settings.segmentSize, settings.gapSize,
        settings.reverseOrder ? 1 : 0, settings.skipFirstHeader ? 1 : 0, settings.skipEverySecondHeader ? 1 : 0,
        settings.completeOnly ? 1 : 0, settings.reportOnly ? 1 : 0, XmlQuoted(settings.outputPath))
        // Only runs in database mode say so: other reports stay as they were.
        .Append(settings.sqlite ? "  <salvora:database_mode/>\n" : "");
}

}  // namespace salvora
