/*
 * Turns a START-END text into a byte range of the input and gives that range its log text and
 * output names. ParsePartRange checks the text alone, while PartFitsInput needs the input's length
 * and so is a separate check. PartRefusal turns down settings that cannot go with a part, and an
 * empty result from it means there is no objection.
 */
#include "PartRun.h"

#include <cctype>
#include <wx/log.h>

namespace salvora {

namespace {

// Digits with an optional K, M, G or T; false past 63 bits.
bool ParseOffset(const wxString& text, int64_t& offset)
{
    wxString digits = text;
    unsigned shift = 0;
    if (!digits.empty()) {
        // The mask keeps toupper's argument in range, but can make a non-ASCII character look like
        // a suffix; the test before RemoveLast leaves such a character in place, and the digit
        // loop then rejects it.
        switch (std::toupper(static_cast<int>(digits.Last().GetValue() & 0x7F))) {
        case 'K': shift = 10; break;
        case 'M': shift = 20; break;
        case 'G': shift = 30; break;
        case 'T': shift = 40; break;
        default: break;
        }
        if (shift != 0 && digits.Last().GetValue() < 0x80)
            digits.RemoveLast();
    }
    // Nineteen digits stay below 2^64, so the sum cannot wrap; a lone suffix leaves nothing and
    // fails here.
    if (digits.empty() || digits.length() > 19)
        return false;
    uint64_t value = 0;
    for (const wxUniChar c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(c.GetValue() - '0');
    }
    // Tested before shifting, so no high bits are lost: 8388607T passes, 8388608T would be 2^63
    // and fails.
    if (value > (static_cast<uint64_t>(INT64_MAX) >> shift))
        return false;
    offset = static_cast<int64_t>(value << shift);
    return true;
}

}  // namespace

bool ParsePartRange(const wxString& text, InputPart& part, wxString& problem)
{
    const int dash = text.Find('-');
    // Filled apart from the caller's part, which stays unchanged on failure.
    InputPart read;
    read.active = true;
    if (dash == wxNOT_FOUND || !ParseOffset(text.Left(static_cast<size_t>(dash)), read.start) ||
        !ParseOffset(text.Mid(static_cast<size_t>(dash) + 1), read.end)) {
        problem = "--part " + text + " is not of the form START-END (byte offsets, each optionally with K, M, G "
                  "or T; for instance 0-4G).";
        return false;
    }
    if (read.end <= read.start) {
        problem = "--part " + text + " is empty: its end must lie after its start.";
        return false;
    }
    part = read;
    return true;
}

wxString PartRangeText(const InputPart& part)
{
    return wxString::Format("%lld-%lld", static_cast<long long>(part.start), static_cast<long long>(part.end));
}

wxString PartOutputName(const wxString& outputBase, int64_t headerOffset)
{
    // Sixteen padded hex digits make names sort by offset: 4096 gives at0x0000000000001000.jpg.
    return wxString::Format("%sat0x%016llx.jpg", outputBase, static_cast<unsigned long long>(headerOffset));
}

wxString PartRefusal(const ExtractionSettings& settings)
{
    wxString what;
    if (settings.skipFirstHeader || settings.skipEverySecondHeader)
        what = "skipping headers by their count (-h1, -h2)";
    else if (settings.skipDuplicates)
        what = "--skip-duplicates";
    else if (settings.embedded != EmbeddedImages::Keep)
        what = "--embedded skip or apart";
    else if (settings.sqlite)
        what = "--sqlite";
    else if (settings.fragments)
        what = "-F (--fragments)";
    else if (settings.unallocated)
        what = "--unallocated";
    else if (settings.wholeFiles)
        what = "--whole-files";
    else if (settings.byDate != ByDate::Off)
        what = "--by-date";
    // Tested last but returned first, so resume's message wins over the others.
    if (settings.resume.active)
        return "--part cannot be combined with --resume: run the part again instead.";
    if (what.empty())
        return what;
    return "--part cannot be combined with " + what + ": it depends on the images before the part.";
}

bool PartFitsInput(const InputPart& part, int64_t inputLength)
{
    // The end is exclusive, so one equal to the input's length still fits.
    if (!part.active || part.end <= inputLength)
        return true;
    wxLogError("***--part %s reaches past the input's end: the input is %lld bytes long.\n", PartRangeText(part),
               static_cast<long long>(inputLength));
    return false;
}

}  // namespace salvora
