#pragma once
// Readable failures for wx texts: gtest would otherwise print their bytes.

#include <ostream>
#include <wx/string.h>

namespace salvora {

inline void PrintTo(const wxString& text, std::ostream* os)
{
    *os << '"' << text.utf8_string() << '"';
}

}  // namespace salvora
