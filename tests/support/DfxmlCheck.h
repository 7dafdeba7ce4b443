#pragma once
// Checks a report against the public DFXML schema with xmllint, where the
// schema folder (outside the repository, beside it) and xmllint are present.

#include <gtest/gtest.h>
#include <wx/string.h>

namespace salvora {

/// Success when the file validates strictly, or when the schema folder or
/// xmllint is absent (then there is nothing to validate with); otherwise a
/// failure carrying xmllint's complaint.
::testing::AssertionResult ValidDfxml(const wxString& path);

}  // namespace salvora
