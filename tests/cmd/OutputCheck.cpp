/*
 * Turns what a run left in a test folder into GoogleTest results: the listing is compared first,
 * then each output's bytes.
 */
#include "OutputCheck.h"

#include <algorithm>

namespace salvora {

testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return testing::AssertionSuccess();
    // The four-iterator form stops at the shorter string, so when one string is a prefix of the
    // other the offset reported is the shorter length.
    const auto diff = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size()
                                       << "; first difference at offset " << (diff.first - actual.begin());
}

void ExpectFiles(const TempFolder& folder, const std::vector<std::string>& kept,
                 const std::vector<std::pair<std::string, std::string>>& outputs)
{
    std::vector<std::string> names = kept;
    for (const auto& output : outputs)
        names.push_back(output.first);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(folder.Files(), names);
    for (const auto& output : outputs) {
        // A missing file is recorded and the loop goes on, so one call reports every bad output.
        if (!folder.Has(output.first))
            ADD_FAILURE() << output.first << " was not written";
        else
            EXPECT_TRUE(SameBytes(folder.Read(output.first), output.second)) << output.first;
    }
}

}  // namespace salvora
