#pragma once

namespace salvora {

// Following one JPEG's marker structure from its header to its end-of-image
// marker. This is a reading of the marker syntax, not a decoder: segments are
// copied by their declared length, entropy-coded data up to the next real
// marker, and no segment's contents are interpreted.

class SegmentedReader;
class OutputFile;

/// Copies every byte it reads to out, in input order, and returns true when
/// the image is complete: an end-of-image marker met at the top level of the
/// walk after a start of image. False when the input ended first.
bool WalkImage(SegmentedReader& in, OutputFile& out);

}  // namespace salvora
