/*
 * Turns a run's settings into an ordered list of names and values, and that list into the
 * attributes of the report's settings element. The list is built in one place, so a setting added
 * to it appears in the report with no further change. The basic settings are listed even when off,
 * while the others are listed only when they differ from their off or default state. The
 * database-mode marker is an element of its own, so comparing two lists does not show it.
 */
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

// The order is part of the result. A new entry belongs before part, which has to stay last.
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
    // One limit is enough for the entry, and the other is then written as 0: a width of 640 with
    // no height gives "640x0".
    if (settings.minWidth != 0 || settings.minHeight != 0)
        list.emplace_back("min_pixels", wxString::Format("%ux%u", settings.minWidth, settings.minHeight));
    if (settings.skipDuplicates)
        list.emplace_back("skip_duplicates", "1");
    if (settings.dropJunk)
        list.emplace_back("drop_junk", "1");
    // Keep is the default and is not named; what is neither Keep nor Skip is written as "apart".
    if (settings.embedded != EmbeddedImages::Keep)
        list.emplace_back("embedded", settings.embedded == EmbeddedImages::Skip ? "skip" : "apart");
    if (settings.wholeFiles)
        list.emplace_back("whole_files", "1");
    if (settings.byDate != ByDate::Off)
        list.emplace_back("by_date", settings.byDate == ByDate::Plain ? "plain"
                                     : settings.byDate == ByDate::Day ? "day"
                                                                      : "camera");
    // reach and fragment_work each hold two numbers joined by a comma: reachClusters 100 and
    // reachBytes 4096 give "100,4096".
    if (settings.fragments) {
        list.emplace_back("fragments", "1");
        list.emplace_back("cluster", wxString::Format("%u", settings.clusterSize));
        list.emplace_back("reach", wxString::Format("%llu,%llu", static_cast<unsigned long long>(settings.reachClusters),
                                                    static_cast<unsigned long long>(settings.reachBytes)));
        list.emplace_back("fragment_work",
                          wxString::Format("%llu,%llu", static_cast<unsigned long long>(settings.fragmentTries),
                                           static_cast<unsigned long long>(settings.fragmentBytes)));
    }
    if (settings.unallocated)
        list.emplace_back("unallocated", "1");
    // The report's digests, only when --hash chose others than SHA-256 and MD5.
    if (settings.reportHashes != kDefaultReportHashes)
        list.emplace_back("hash", ReportHashNames(settings.reportHashes));
    // The part of the input a run carved, last: a merge compares what stands before it.
    if (settings.part.active)
        list.emplace_back("part", wxString::Format("%lld-%lld", static_cast<long long>(settings.part.start),
                                                   static_cast<long long>(settings.part.end)));
    return list;
}

// The table fixes the order, whatever the bits' values. The SHA-256 and MD5 bits give
// "sha256,md5", and no bits give an empty string.
wxString ReportHashNames(unsigned hashes)
{
    wxString names;
    for (const auto& [bit, name] : {std::pair<unsigned, const char*>{kHashSha256, "sha256"},
                                    {kHashSha1, "sha1"},
                                    {kHashMd5, "md5"}})
        if (hashes & bit)
            names += (names.empty() ? "" : ",") + wxString(name);
    return names;
}

wxString ReportSettingsElement(const ExtractionSettings& settings)
{
    wxString text = "  <salvora:settings";
    // XmlQuoted supplies the quotation marks as well as the escaping. The names go in as they are,
    // so each must be a valid XML attribute name.
    for (const auto& [name, value] : OutcomeSettings(settings))
        text += " " + name + "=" + XmlQuoted(value);
    text += "/>\n";
    // Only runs in database mode say so: other reports stay as they were.
    if (settings.sqlite)
        text += "  <salvora:database_mode/>\n";
    return text;
}

}  // namespace salvora
