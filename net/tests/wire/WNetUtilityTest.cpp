/*
 * Pins down the random string generator as a draw without replacement from a 59-character
 * alphabet: no character repeats, length 59 gives a permutation of the alphabet, and a longer or
 * negative length throws.
 */
#include "net/wire/WNetUtility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "net/wire/WNetException.h"

namespace {

using QV::WNet::WNetException;
using QV::WNet::WNetUtility;

TEST(WNetUtilityTest, RandomStringsHoldDistinctCharactersOfTheAlphabet) {
    const std::string_view alphabet = WNetUtility::kRandomAlphabet;
    ASSERT_EQ(59u, alphabet.size());
    for (char excluded : std::string("0oO")) {
        EXPECT_EQ(std::string_view::npos, alphabet.find(excluded));
    }
    for (int len : {0, 1, 12, 58, 59}) {
        SCOPED_TRACE(len);
        const std::string s = WNetUtility::GetRandomString(len);
        ASSERT_EQ(static_cast<std::size_t>(len), s.size());
        EXPECT_EQ(s.size(), std::set<char>(s.begin(), s.end()).size());
        for (char c : s) {
            EXPECT_NE(std::string_view::npos, alphabet.find(c)) << c;
        }
    }
    std::string all = WNetUtility::GetRandomString(59);
    std::string sorted(alphabet);
    // Sorting both sides removes the random order, so equality shows that a full-length draw uses
    // each character exactly once.
    std::sort(all.begin(), all.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, all);
}

TEST(WNetUtilityTest, EveryCharacterCanBeDrawnFirst) {
    std::map<char, int> seen;
    for (int i = 0; i < 20000; ++i) {
        ++seen[WNetUtility::GetRandomString(1)[0]];
    }
    // About 339 each; far below that would mean a skewed or short draw.
    EXPECT_EQ(59u, seen.size());
    for (const auto& [c, count] : seen) {
        // With a mean of 339 a count's standard deviation is about 18, so 200 lies more than seven
        // deviations down and a fair draw practically never fails.
        EXPECT_GT(count, 200) << c;
    }
}

TEST(WNetUtilityTest, LengthsOutsideTheAlphabetThrow) {
    EXPECT_THROW(WNetUtility::GetRandomString(60), WNetException);
    EXPECT_THROW(WNetUtility::GetRandomString(-1), WNetException);
}

}  // namespace
