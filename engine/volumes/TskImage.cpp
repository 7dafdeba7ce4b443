#include "TskImage.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <tsk/libtsk.h>

// The library sizes some of its buffers from the metadata it reads (the size
// of a file whose data sits in its inode, a folder's index) and then fills
// them: a forged file system of a few kilobytes made it take 6 GB. Every
// block the library asks for goes through tsk_malloc or tsk_realloc, which it
// calls through its procedure linkage table, so these definitions take the
// place of its own in every program linked with this glue. They refuse any
// one block beyond a bound far above what a real file system's metadata
// needs; the library takes the refusal as a failed allocation, leaves that
// file or folder unread and reports why, and the walk says so.
namespace {

constexpr size_t kLargestLibraryBlock = size_t{256} << 20;

void* Refused(size_t length, const char* what)
{
    tsk_error_reset();
    tsk_error_set_errno(TSK_ERR_AUX_MALLOC);
    tsk_error_set_errstr("%s: %zu bytes %s", length > kLargestLibraryBlock ? "metadata asks for too much memory" : "out of memory",
                         length, what);
    return nullptr;
}

}  // namespace

extern "C" void* tsk_malloc(size_t length)
{
    if (length > kLargestLibraryBlock)
        return Refused(length, "refused");
    void* block = std::calloc(1, length);
    return block ? block : Refused(length, "not available");
}

extern "C" void* tsk_realloc(void* block, size_t length)
{
    if (length > kLargestLibraryBlock)
        return Refused(length, "refused");
    void* grown = std::realloc(block, length);
    return grown || length == 0 ? grown : Refused(length, "not available");
}

namespace salvora {

namespace {

constexpr unsigned kSector = 512;

// The library's image-info comes first, so the library's pointer is ours.
struct InputImage {
    TSK_IMG_INFO img;
    InputSource* source;
    int64_t length;
    int64_t unreadableSectors;
};

ssize_t ReadInput(TSK_IMG_INFO* img, TSK_OFF_T offset, char* buffer, size_t length)
{
    InputImage* image = reinterpret_cast<InputImage*>(img);
    if (offset < 0 || offset >= image->length)
        return -1;
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(length), image->length - offset));
    size_t done = 0;
    while (done < wanted) {
        const int64_t at = offset + static_cast<int64_t>(done);
        const int64_t got = image->source->ReadAt(at, buffer + done, wanted - done);
        if (got > 0) {
            done += static_cast<size_t>(got);
            continue;
        }
        // The sector that cannot be read reads as zeros; the next one is tried.
        const size_t step = std::min<size_t>(wanted - done, kSector - static_cast<size_t>(at % kSector));
        std::memset(buffer + done, 0, step);
        done += step;
        ++image->unreadableSectors;
    }
    return static_cast<ssize_t>(done);
}

void CloseInput(TSK_IMG_INFO* img)
{
    delete reinterpret_cast<InputImage*>(img);
}

void StatInput(TSK_IMG_INFO*, FILE*) {}

}  // namespace

TskImage::TskImage(InputSource& source, int64_t length)
{
    if (length <= 0)
        return;
    InputImage* image = new InputImage{};
    image->source = &source;
    image->length = length;
    info = tsk_img_open_external(image, length, kSector, ReadInput, CloseInput, StatInput);
    if (!info)
        delete image;
}

TskImage::~TskImage()
{
    if (info)
        tsk_img_close(info);
}

int64_t TskImage::UnreadableSectors() const
{
    return info ? reinterpret_cast<const InputImage*>(info)->unreadableSectors : 0;
}

}  // namespace salvora
