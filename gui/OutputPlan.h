#pragma once
// What a run will write where, worked out before it starts: a folder given as
// the output name means "into this folder", the names the files will get, and
// whether the output folder can take them.

#include <wx/string.h>

namespace salvora {

/// The output name a run uses: the one given, or, when it names a folder
/// (an existing one, or any path ending in a separator), a name inside that
/// folder made from the input's name ("/x/dest" and "/in/disk.img" give
/// "/x/dest/disk.jpg"); "recovered.jpg" inside it when there is no input name.
wxString OutputPathFor(const wxString& inputPath, const wxString& outputPath);

/// One line for the window: the first names the run writes and their folder,
/// e.g. "Files: disk00001.jpg, disk00002.jpg, ... in /x/dest".
wxString OutputNamesText(const wxString& inputPath, const wxString& outputPath);

/// Why the folder cannot take the run's files, naming it ("The output folder
/// /x/dest is not writable: Permission denied."), or empty when it can. A
/// missing folder is reported through missing (true) with its own text.
wxString OutputFolderProblem(const wxString& folder, bool& missing);

/// Numbered outputs ("<base>NNNNN.jpg") already in the base's folder: their
/// count and the highest number.
int NumberedOutputs(const wxString& outputBase, int& highest);

}  // namespace salvora
