#pragma once
// One whole run over an input file: header after header, image after image,
// with progress and cancel hooks, ending with the summary text.

#include <vector>
#include <wx/string.h>

#include "ExtractionSettings.h"
#include "InputSource.h"
#include "RunHooks.h"

namespace salvora {

class ReportWriter;
class VolumeMap;

/// Runs an extraction over settings.inputPath. Returns the summary, or an
/// empty text when the input is missing, cannot be opened or the run cannot
/// start; every problem is logged where it is found.
wxString RunExtraction(const ExtractionSettings& settings, ExtractionCounters& counters,
                       const wxString& outputBase, RunHooks& hooks);

/// The run loop over an input that is already open (tests give it sources
/// of their own). Counters must be cleared by the caller.
/// sourceIdentities: the other files the input is read from (the segments of
/// an evidence set), which are never written either. unreadable, where given,
/// receives the stretches that could not be read (skipped, or read as zeros).
/// volumes, where given, says where each record lay and, under
/// settings.unallocated, where headers are looked for.
wxString RunExtractionOn(InputSource& input, int64_t inputLength, const FileIdentity& inputIdentity,
                         const ExtractionSettings& settings, ExtractionCounters& counters,
                         const wxString& outputBase, RunHooks& hooks, ReportWriter* report = nullptr,
                         const std::vector<FileIdentity>& sourceIdentities = {},
                         std::vector<MediaRange>* unreadable = nullptr, const VolumeMap* volumes = nullptr);

/// True for a header the user asked to pass over (-h1: the first one found,
/// -h2: every second one); ordinal counts from 1. Skipped headers still count
/// as found.
bool HeaderSkipped(const ExtractionSettings& settings, int32_t ordinal);

/// The counters' tallies of headers, files and complete files.
RunTally TallyOf(const ExtractionCounters& counters);

/// "Found %i Headers.\nExtracted %i files.\nFound %i complete image files."
wxString SummaryText(const ExtractionCounters& counters);

/// True when the segment settings leave at least two usable bytes in each
/// segment, or one with no gap read forwards (which is plain reading); always
/// true for unsegmented runs. Otherwise logs why.
bool CheckSegmentSettings(const ExtractionSettings& settings);

}  // namespace salvora
