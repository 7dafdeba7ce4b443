#pragma once
// A fresh folder for one test, removed with all it holds afterwards.

#include <string>
#include <vector>

#include <wx/string.h>

#include "WxPrint.h"

namespace salvora {

class TempFolder {
public:
    /// A name inside the folder, from wx text or from UTF-8 bytes: console
    /// tests spell non-ASCII names as UTF-8, which wx would read in the locale.
    struct Name {
        Name() = default;
        Name(const wxString& name) : text(name) {}
        Name(const std::string& utf8) : text(wxString::FromUTF8(utf8)) {}
        Name(const char* utf8) : text(wxString::FromUTF8(utf8)) {}
        wxString text;
    };

    /// The folder is open to every user, so that tests acting as another
    /// user (see AsOrdinaryUser) meet only the refusals they set up.
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// Full path of a name inside the folder; the folder itself for "".
    wxString Path(const Name& name = Name()) const;
    /// The same as UTF-8 text, for command lines and expected messages (folder / "" is the folder).
    std::string operator/(const std::string& name) const;

    /// Writes a file (making its folders), writable by every user; returns its path.
    wxString Write(const Name& name, const std::string& bytes) const;
    /// The bytes of a file of the folder; a missing file fails the test.
    std::string Read(const Name& name) const;
    bool Has(const Name& name) const;
    /// Makes a folder (with its parents), open to every user; returns its path.
    wxString MakeFolder(const Name& name) const;

    /// Every regular file below the folder, as sorted relative UTF-8 paths.
    std::vector<std::string> Files() const;

private:
    wxString root;
};

}  // namespace salvora
