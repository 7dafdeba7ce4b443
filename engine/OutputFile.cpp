#include "OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <wx/filefn.h>

namespace {
constexpr size_t kWriteBuffer = 1u << 20;
}

OutputFile::~OutputFile()
{
    if (fd >= 0)
        ::close(fd);
}

bool OutputFile::Create(const wxString& name)
{
    path = name;
    buffer.clear();
    spilled = failed = false;
    fd = ::open(name.fn_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd >= 0;
}

void OutputFile::Write(const uint8_t* data, size_t n)
{
    if (failed || n == 0)
        return;
    const size_t limit = spilled ? kWriteBuffer : std::max(holdLimit, kWriteBuffer);
    if (buffer.size() + n > limit) {
        if (!FlushBuffer())
            return;
        if (n >= kWriteBuffer) {
            // Large pieces go straight to the file.
            buffer.assign(data, data + n);
            FlushBuffer();
            return;
        }
    }
    buffer.insert(buffer.end(), data, data + n);
}

bool OutputFile::FlushBuffer()
{
    spilled = true;
    size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t put = ::write(fd, buffer.data() + done, buffer.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            failed = true;
            break;
        }
        done += static_cast<size_t>(put);
    }
    buffer.clear();
    return !failed;
}

bool OutputFile::Finish()
{
    if (fd < 0)
        return false;
    if (!failed && !buffer.empty())
        FlushBuffer();
    if (::close(fd) != 0)
        failed = true;
    fd = -1;
    return !failed;
}

void OutputFile::Discard()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    buffer.clear();
    wxRemoveFile(path);
}
