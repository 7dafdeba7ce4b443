#include "OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace salvora {

namespace {
// Small pieces are gathered up to this size; a piece at least this large
// goes to the file as it is, without a copy.
constexpr size_t kWriteBuffer = 256u << 10;

wxString KindAt(const char* name)
{
    struct stat st;
    return ::lstat(name, &st) == 0 ? KindWords(st.st_mode) : wxString();
}

}  // namespace

wxString KindWords(mode_t mode)
{
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return wxString();
}

int OpenOutputName(const wxString& name, bool exclusive, wxString& notRegular)
{
    notRegular.clear();
    const wxCharBuffer fn = name.fn_str();
    // A link at an output name would send the image wherever it points (a
    // planted link truncates the file behind it); a FIFO would hold the run
    // until some reader came, and a device open has effects of its own. Look
    // first, then open without following and without waiting, and check
    // again what was opened: something may have been put there in between.
    notRegular = KindAt(fn);
    if (!notRegular.empty())
        return -1;
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (exclusive ? O_EXCL : 0);
    const int fd = ::open(fn, flags, 0666);
    if (fd < 0) {
        const int err = errno;
        notRegular = KindAt(fn);
        errno = err;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        notRegular = KindAt(fn);
        if (notRegular.empty())
            notRegular = "an unknown kind of file";
        ::close(fd);
        errno = err;
        return -1;
    }
    // Writes to a regular file never wait: blocking mode back for clarity.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Only now that it is known to be a regular file is it emptied.
    if (!exclusive && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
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
    total = onDisk = 0;
    writeError = 0;
    nullSink = lazy = false;
    fd = OpenOutputName(name, false, notRegular);
    made = fd >= 0;
    return made;
}

void OutputFile::CreateNull()
{
    path.clear();
    buffer.clear();
    spilled = failed = lazy = made = false;
    total = onDisk = 0;
    writeError = 0;
    nullSink = true;
}

void OutputFile::CreateLazy(const wxString& name)
{
    path = name;
    buffer.clear();
    spilled = failed = nullSink = made = false;
    total = onDisk = 0;
    writeError = 0;
    lazy = true;
}

void OutputFile::Write(const uint8_t* data, size_t n)
{
    total += n;
    if (failed || n == 0)
        return;
    if (!spilled && buffer.size() + n <= holdLimit) {
        buffer.insert(buffer.end(), data, data + n);
        return;
    }
    if (buffer.size() + n > kWriteBuffer && !FlushBuffer())
        return;
    if (n >= kWriteBuffer)
        WriteOut(data, n);
    else
        buffer.insert(buffer.end(), data, data + n);
}

bool OutputFile::WriteOut(const uint8_t* data, size_t n)
{
    spilled = true;
    if (nullSink)
        return true;
    if (fd < 0 && lazy && !made) {
        // A scratch name of this run: made new, never through a link.
        fd = OpenOutputName(path, true, notRegular);
        made = fd >= 0;
    }
    size_t done = 0;
    while (done < n) {
        const ssize_t put = ::write(fd, data + done, n - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            writeError = put < 0 ? errno : ENOSPC;
            failed = true;
            return false;
        }
        done += static_cast<size_t>(put);
        onDisk += static_cast<uint64_t>(put);
    }
    return true;
}

bool OutputFile::FlushBuffer()
{
    const bool ok = buffer.empty() || WriteOut(buffer.data(), buffer.size());
    buffer.clear();
    return ok;
}

bool OutputFile::Finish()
{
    if (nullSink || (lazy && !made && !spilled)) {
        // Nothing had to leave memory: no file is made.
        buffer.clear();
        return !failed;
    }
    if (fd < 0)
        return false;
    if (!failed)
        FlushBuffer();
    if (::close(fd) != 0 && !failed) {
        // A delayed write error (a full disk, a quota, a network file
        // system) is told by close.
        writeError = errno;
        failed = true;
    }
    fd = -1;
    return !failed;
}

bool OutputFile::FinishScratch()
{
    if (failed)
        return false;
    if (fd < 0 && !made) {
        fd = OpenOutputName(path, true, notRegular);
        made = fd >= 0;
        if (!made) {
            writeError = errno;
            failed = true;
            return false;
        }
    }
    spilled = true;
    if (!FlushBuffer())
        return false;
    if (::close(fd) != 0) {
        writeError = errno;
        failed = true;
    }
    fd = -1;
    return !failed;
}

bool OutputFile::RenameTo(const wxString& name)
{
    const wxCharBuffer fn = name.fn_str();
    notRegular = KindAt(fn);
    if (!notRegular.empty())
        return false;
    // A file there that could not be opened for writing is not replaced
    // either: the same name fails the same way with or without judging.
    if (::access(fn, F_OK) == 0 && ::access(fn, W_OK) != 0)
        return false;
    if (::rename(path.fn_str(), fn) != 0)
        return false;
    made = false;  // the file is no scratch file any more
    path = name;
    return true;
}

bool OutputFile::LinkAsNew(const wxString& name)
{
    if (::link(path.fn_str(), name.fn_str()) != 0)
        return false;
    ::unlink(path.fn_str());
    made = false;  // the file is no scratch file any more
    path = name;
    return true;
}

void OutputFile::Discard()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    buffer.clear();
    if (made)
        ::unlink(path.fn_str());
    made = false;
}

}  // namespace salvora
