#include "TskImage.h"

#include <algorithm>
#include <cstring>
#include <tsk/libtsk.h>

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
