/*
 * Creates a uniquely named folder under the system's temporary directory, reads and writes files
 * in it by relative name, and deletes the whole tree on destruction. Write does not create parent
 * folders, so a name such as sub/a.jpg needs MakeFolder first.
 */
#include "TestFolder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

TestFolder::TestFolder()
{
    std::string pattern = (fs::temp_directory_path() / "salvoracmd-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a test folder");
    path = pattern;
}

TestFolder::~TestFolder()
{
    // With an error_code, a failed removal is not thrown out of the destructor, which would end
    // the program.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

void TestFolder::Write(const std::string& name, const std::string& bytes) const
{
    std::ofstream file(*this / name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + name);
}

std::string TestFolder::Read(const std::string& name) const
{
    std::ifstream file(*this / name, std::ios::binary);
    // A file that cannot be opened gives a marker text with its name, so a comparison fails
    // readably.
    if (!file)
        return "<missing: " + name + ">";
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void TestFolder::MakeFolder(const std::string& name) const
{
    fs::create_directories(*this / name);
}

std::vector<std::string> TestFolder::Files() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(path))
        if (entry.is_regular_file())
            names.push_back(fs::relative(entry.path(), path).string());
    std::sort(names.begin(), names.end());
    return names;
}
