/*
 * Gives a test a uniquely named folder and resolves the names it uses against that folder. Paths
 * pass to std::filesystem as UTF-8, so non-ASCII names do not depend on the locale.
 */
#include "TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

#include "FileBytes.h"

namespace salvora {

namespace fs = std::filesystem;

TempFolder::TempFolder()
{
    std::string pattern = (fs::temp_directory_path() / "salvora-test-XXXXXX").string();
    // mkdtemp replaces the X's in pattern itself, which then holds the real path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a test folder");
    // mkdtemp opens the folder to its owner only; chmod widens that and, unlike a mode given at
    // creation, is not cut by the umask.
    chmod(pattern.c_str(), 0777);
    root = wxString::FromUTF8(pattern);
}

TempFolder::~TempFolder()
{
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do.
    std::error_code ignored;
    fs::remove_all(fs::u8path(root.utf8_string()), ignored);
}

wxString TempFolder::Path(const Name& name) const
{
    return name.text.empty() ? root : root + "/" + name.text;
}

std::string TempFolder::operator/(const std::string& name) const
{
    return Path(name).utf8_string();
}

wxString TempFolder::Write(const Name& name, const std::string& bytes) const
{
    const wxString path = Path(name);
    fs::create_directories(fs::u8path(path.utf8_string()).parent_path());
    WriteBytes(path, bytes);
    chmod(path.utf8_str(), 0666);
    return path;
}

std::string TempFolder::Read(const Name& name) const
{
    return ReadBytes(Path(name));
}

bool TempFolder::Has(const Name& name) const
{
    return FileExists(Path(name));
}

wxString TempFolder::MakeFolder(const Name& name) const
{
    const wxString path = Path(name);
    fs::create_directories(fs::u8path(path.utf8_string()));
    chmod(path.utf8_str(), 0777);
    return path;
}

std::vector<std::string> TempFolder::Files() const
{
    const fs::path top = fs::u8path(root.utf8_string());
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(top))
        if (entry.is_regular_file())
            names.push_back(fs::relative(entry.path(), top).u8string());
    // Directory order is unspecified; sorting lets a test compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace salvora
