#pragma once
// Comparing the files a run wrote with the bytes they should hold.

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "TempFolder.h"

namespace salvora {

/// Equal bytes, or where the first difference lies (binary data is not printed).
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected);

/// The folder holds exactly the kept files plus the expected outputs, each
/// output with exactly its bytes.
void ExpectFiles(const TempFolder& folder, const std::vector<std::string>& kept,
                 const std::vector<std::pair<std::string, std::string>>& outputs);

}  // namespace salvora
