#pragma once
// The JPEG library's error handling for a decode that must neither print nor
// end the program: warnings (corrupt data, premature end) are dropped, as the
// library fills what is missing and goes on; a fatal error, too many scans or
// a caller's own limit leave the decode through longjmp to the caller's
// setjmp. The caller keeps its decode free of objects with destructors
// between setjmp and the end, and destroys the decompressor on every way out.
//
//     JpegErrorTrap trap(maxScans);
//     jpeg_decompress_struct cinfo;
//     trap.Attach(cinfo);                 // before jpeg_create_decompress
//     if (setjmp(trap.jump)) { jpeg_destroy_decompress(&cinfo); return failed; }
//     jpeg_create_decompress(&cinfo);
//     trap.Watch(cinfo);                  // after it: the scan limit
//
// (jpeglib.h needs <cstdio> before it.)

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace salvora {

struct JpegErrorTrap {
    /// What setjmp returns when the library met a fatal error or the image
    /// has more scans than allowed; a caller's limit returns its own value.
    static constexpr int kFailed = 1;

    /// A limit of the caller's, asked after every scan the library reads
    /// (and during long ones): 0 to go on, else the value for setjmp.
    using Limit = int (*)(j_decompress_ptr cinfo, void* context);

    explicit JpegErrorTrap(int maxScans_, Limit limit_ = nullptr, void* context_ = nullptr);

    /// Before jpeg_create_decompress: the library reports to this trap.
    void Attach(jpeg_decompress_struct& cinfo);
    /// After jpeg_create_decompress (which clears the progress monitor):
    /// the scan limit and the caller's limit.
    void Watch(jpeg_decompress_struct& cinfo);

    /// Leaves the decode with value (never 0) at the caller's setjmp.
    [[noreturn]] static void Leave(j_common_ptr common, int value);

    jpeg_error_mgr errors;  ///< first: the library's err pointer is the trap's address
    std::jmp_buf jump;
    jpeg_progress_mgr progress;
    int maxScans;
    Limit limit;
    void* context;
};

}  // namespace salvora
