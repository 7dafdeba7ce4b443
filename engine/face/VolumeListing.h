#pragma once
// The --list-volumes answer: the input's partition table and file systems.

#include <wx/string.h>

namespace salvora {

/// Opens the input and puts its partitions and file systems into table, a
/// text a person reads. False (with the reason logged) when the input
/// cannot be opened.
bool ListVolumes(const wxString& inputPath, wxString& table);

}  // namespace salvora
