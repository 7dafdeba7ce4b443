#pragma once
// Where a run's report may be written. The report is created where the user
// names it, so the name is checked against everything the run reads and
// writes: never a file of the input (any segment or part of an evidence set,
// found by identity, not by name), never the file a loop device being read
// is backed by, never anything but a regular file of one name, never a name
// the run writes an image to. The report is then opened without following a
// link or waiting on a FIFO, and what was opened is checked again.

#include <cstdint>
#include <cstdio>
#include <wx/string.h>

#include "InputOpener.h"
#include "OutputDevice.h"

namespace salvora {

/// What the run reads, as its outputs and its report must keep off it: the
/// input as named, and every file the opened input is read from.
ScannedInput ScannedInputOf(const OpenedInput& input, const wxString& inputPath);

/// True when the report can be written at path: its folder exists and is
/// writable, it is none of the files the run reads nor the backing file of
/// a loop device it reads, it is no link, device, FIFO or socket, no file
/// with more than one name, and no name the run writes an image to (those in
/// embedded/ too when embeddedApart). Otherwise logs why, naming the report.
bool CheckReportPath(const wxString& path, const ScannedInput& scanned, const wxString& outputBase,
                     bool embeddedApart, const wxString& sysRoot = "/sys");

/// Opens the report for writing: a new or emptied file when keepBytes < 0,
/// else the file cut to keepBytes and positioned at its end. A link is not
/// followed, a FIFO not waited on, and anything but a regular file of one
/// name is refused before a byte of it changes. Null, with the reason
/// logged, when it cannot be opened.
FILE* OpenReportFile(const wxString& path, int64_t keepBytes);

}  // namespace salvora
