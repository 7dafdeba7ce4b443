/*
 * Routes the JPEG library's callbacks to a trap object, which is found again through the err
 * pointer that Attach sets. Fatal errors and exceeded limits all end in Leave, which jumps to the
 * caller's setjmp.
 */
#include "JpegErrorTrap.h"

#include <cstddef>
#include <type_traits>

namespace salvora {

static_assert(std::is_standard_layout<JpegErrorTrap>::value && offsetof(JpegErrorTrap, errors) == 0,
              "the library's error pointer must be the trap's address");

namespace {

JpegErrorTrap& TrapOf(j_common_ptr common)
{
    return *reinterpret_cast<JpegErrorTrap*>(common->err);
}

void ErrorExit(j_common_ptr common)
{
    JpegErrorTrap::Leave(common, JpegErrorTrap::kFailed);
}

void Silent(j_common_ptr) {}

void Monitor(j_common_ptr common)
{
    JpegErrorTrap& trap = TrapOf(common);
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    // With maxScans 100, scan 100 still passes and scan 101 ends the decode.
    if (cinfo->input_scan_number > trap.maxScans)
        JpegErrorTrap::Leave(common, JpegErrorTrap::kFailed);
    if (trap.limit)
        if (const int value = trap.limit(cinfo, trap.context))
            JpegErrorTrap::Leave(common, value);
}

}  // namespace

JpegErrorTrap::JpegErrorTrap(int maxScans_, Limit limit_, void* context_)
    : errors(), jump(), progress(), maxScans(maxScans_), limit(limit_), context(context_)
{
}

void JpegErrorTrap::Attach(jpeg_decompress_struct& cinfo)
{
    // jpeg_std_error fills in every handler, so the two replacements must come after it.
    cinfo.err = jpeg_std_error(&errors);
    errors.error_exit = ErrorExit;
    errors.output_message = Silent;
}

void JpegErrorTrap::Watch(jpeg_decompress_struct& cinfo)
{
    progress.progress_monitor = Monitor;
    cinfo.progress = &progress;
}

void JpegErrorTrap::Leave(j_common_ptr common, int value)
{
    // A value of 0 is turned into kFailed, since setjmp returns 0 on its first, direct return.
    std::longjmp(TrapOf(common).jump, value == 0 ? kFailed : value);
}

}  // namespace salvora
