#pragma once
// Files as bytes: the one reader of test inputs, outputs and fixtures.

#include <string>

#include <wx/string.h>

namespace salvora {

/// The bytes of a file. A missing or unreadable file throws, so the test
/// fails there: it never compares as empty with what a run should have written.
std::string ReadBytes(const wxString& path);
/// Writes (replaces) a file; a failed write throws.
void WriteBytes(const wxString& path, const std::string& bytes);
/// True for a regular file (or a link to one).
bool FileExists(const wxString& path);

/// The bytes of tests/data/<name>, e.g. "baseline.jpg".
std::string ReadFixture(const std::string& name);

}  // namespace salvora
