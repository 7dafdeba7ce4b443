#pragma once
// A fresh, empty folder for one test, removed with all it holds afterwards.

#include <string>
#include <vector>

class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& Path() const { return path; }
    /// Full path of a name inside the folder.
    std::string operator/(const std::string& name) const { return path + "/" + name; }

    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    void MakeFolder(const std::string& name) const;

    /// Every regular file below the folder, as sorted relative paths.
    std::vector<std::string> Files() const;

private:
    std::string path;
};
