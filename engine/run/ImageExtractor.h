#pragma once
// Copying one image, from a header found by the search, into its own numbered
// output file, judging it complete or not, and under complete-only keeping it
// only when it also decodes.

#include <cstdint>
#include <wx/string.h>

#include "BeforeRun.h"

namespace salvora {

struct RunContext;
class PieceSource;

/// An image whose bytes lie in pieces of the input (a value of a database
/// reassembled from its page chain) rather than from its header onwards.
struct PieceImage {
    PieceSource& pieces;
    bool deleted = false;          ///< found in deleted space
    uint32_t page = 0;             ///< the database page its header lies on
    uint8_t marker = 0;            ///< the byte after FF D8 FF
    const wxString* broken = nullptr;  ///< why the pieces ended short; read once the walk is over
    wxString note;                 ///< what else the record should say of where it came from
};

/// The newest output number once files outputs exist, passing over the
/// numbers whose name is the input (a resumed run numbers on from there).
int LastNumberOf(const RunContext& context, int files);

/// How one image's road ended, for the run loop.
enum class ImageOutcome {
    Next,        ///< go on searching after this header
    StopRun,     ///< the run must stop: the output could not be opened (or
                 ///< is no regular file), or writing failed; each is logged
    InputEnded   ///< the input no longer reaches the header (it shrank during
                 ///< the run): that is where the input ends, quietly
};

/// Extracts the image whose header starts at offset: walk, verdict, keep or
/// not, write, record (the hooks hear of every header that got a number or
/// tried to).
/// With pieces, the image is read from them instead (its header is their
/// first byte, at offset).
ImageOutcome ExtractImage(RunContext& context, int64_t offset, const PieceImage* pieces = nullptr);

/// Hands the records of finished images to the report and the hooks, in the
/// order of their headers, as soon as their digests are made; with wait, all
/// of them (the end of a run, or a message that must come after them).
void PublishRecords(RunContext& context, bool wait);

}  // namespace salvora
