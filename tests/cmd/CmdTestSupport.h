#pragma once
// What the console program prints, for comparing whole outputs.

#include <string>

namespace salvora {

/// The logo and usage text the program writes to standard error.
extern const char kUsageText[];

/// "Found %i Headers.\nExtracted %i files.\nFound %i complete image files."
std::string Summary(int headers, int files, int complete);

/// Standard output of a run: "\n<summary>\n" after the dots.
std::string SummaryOutput(int headers, int files, int complete);

/// True when out is one or more dots followed by expectedEnd.
bool DotsThen(const std::string& out, const std::string& expectedEnd);

}  // namespace salvora
