/*
 * Reads and writes whole files as strings, with the path passed on as UTF-8. Failures that the
 * stream shows are thrown as exceptions naming the path, so callers need no return code.
 */
#include "FileBytes.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

namespace salvora {

std::string ReadBytes(const wxString& path)
{
    std::ifstream in(path.utf8_string(), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.utf8_string() + " (missing?)");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const wxString& path, const std::string& bytes)
{
    std::ofstream out(path.utf8_string(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened also leaves the stream failed, so this one check covers both
    // opening and writing.
    if (!out)
        throw std::runtime_error("cannot write " + path.utf8_string());
}

bool FileExists(const wxString& path)
{
    struct stat st;
    // A link to a regular file counts, since stat follows links; a folder does not.
    return ::stat(path.utf8_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ReadFixture(const std::string& name)
{
    return ReadBytes(wxString::FromUTF8(std::string(SALVORA_TEST_DATA) + "/" + name));
}

}  // namespace salvora
