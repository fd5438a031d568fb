/*
 * Runs LSD, MSD and TWRQuickSort against std::sort and std::stable_sort on seeded random strings,
 * then on small fixed lists. The sorts work in place, so the random tests take the expected order
 * from a copy before they call the sort. The whole-string sorts run over UTF-16 and over bytes
 * through one table of function pointers. Input that a sort refuses must raise
 * std::invalid_argument and leave the list in its old order.
 */
#include "frame/util/StringSorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

// Random Latin-1 strings that share prefixes: some are prefixes of others, some repeat.
std::vector<std::u16string> RandomLatin1(unsigned seed, size_t count) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> unit(0, 255), small(0, 3), length(0, 12);
    std::vector<std::u16string> strings;
    for (size_t i = 0; i < count; ++i) {
        // About one string in four is cut from an earlier one. The empty check comes first because
        // the modulo below would otherwise divide by zero.
        if (!strings.empty() && small(random) == 0) {
            // The reference points into the vector that is about to grow; substr builds its own
            // string first, so a reallocation does no harm.
            const std::u16string& other = strings[random() % strings.size()];
            strings.push_back(other.substr(0, other.size() / 2));  // a prefix, possibly empty
            continue;
        }
        std::u16string s;
        const int n = length(random);
        // About one unit in four may be anything from 0 to 255, the rest are 'a' to 'd', so many
        // strings agree in their first units.
        for (int k = 0; k < n; ++k)
            s.push_back(static_cast<char16_t>(small(random) == 0 ? unit(random) : 'a' + small(random)));
        strings.push_back(s);
    }
    return strings;
}

std::vector<std::string> AsBytes(const std::vector<std::u16string>& strings) {
    std::vector<std::string> bytes;
    // Each unit fits in one byte, so narrowing loses nothing, and std::string compares bytes as
    // unsigned: 0xE9 follows 'z' in both forms.
    for (const auto& s : strings) bytes.emplace_back(s.begin(), s.end());
    return bytes;
}

template <typename String>
std::vector<String> Sorted(std::vector<String> strings) {
    std::sort(strings.begin(), strings.end());
    return strings;
}

// MSD and TWRQuickSort sort whole strings; both are held to std::sort, in their UTF-16 and byte forms.
struct WholeStringSort {
    const char* name;
    void (*wide)(std::span<std::u16string>);
    void (*narrow)(std::span<std::string>);
};
// The type of the member being initialized picks the overload of Sort, so the same name can stand
// twice in a row.
const WholeStringSort kWholeStringSorts[] = {
    {"MSD", &MSD::Sort, &MSD::Sort},
    {"TWRQuickSort", &TWRQuickSort::Sort, &TWRQuickSort::Sort},
};

TEST(StringSortsTest, MsdAndThreeWayAgreeWithStdSortOnLatin1Strings) {
    for (const WholeStringSort& sort : kWholeStringSorts) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            std::vector<std::u16string> wide = RandomLatin1(seed, 300);
            std::vector<std::string> narrow = AsBytes(wide);
            const auto expectedWide = Sorted(wide);
            const auto expectedNarrow = Sorted(narrow);
            sort.wide(wide);
            sort.narrow(narrow);
            ASSERT_EQ(expectedWide, wide) << sort.name << " seed " << seed;
            ASSERT_EQ(expectedNarrow, narrow) << sort.name << " seed " << seed;
        }
        std::vector<std::u16string> shells = {u"she", u"sells", u"sea", u"shells", u"s"};
        sort.wide(shells);
        EXPECT_EQ((std::vector<std::u16string>{u"s", u"sea", u"sells", u"she", u"shells"}), shells)
            << sort.name;
    }
}

TEST(LSDTest, SortsByTheFirstWUnitsStably) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::vector<std::u16string> wide = RandomLatin1(seed, 300);
        // A string shorter than w is refused by LSD::Sort, so those are dropped before sorting by
        // three units.
        std::erase_if(wide, [](const std::u16string& s) { return s.size() < 3; });
        auto expected = wide;
        // Strings that agree in their first three units must keep their input order: "abcz" ahead
        // of "abca" stays ahead. std::sort would leave such ties unspecified.
        std::stable_sort(
            expected.begin(), expected.end(),
            [](const std::u16string& a, const std::u16string& b) { return a.substr(0, 3) < b.substr(0, 3); });
        LSD::Sort(wide, 3);
        ASSERT_EQ(expected, wide) << "seed " << seed;
    }
    std::vector<std::string> pairs = {"bb", "ba", "ab"};
    LSD::Sort(pairs, 2);
    EXPECT_EQ((std::vector<std::string>{"ab", "ba", "bb"}), pairs);
}

// Each unit of a common prefix is one more level of work: it must not be one more stack frame.
TEST(MSDTest, SortsLongCommonPrefixes) {
    const std::u16string prefix(50000, u'x');
    std::vector<std::u16string> strings = {prefix + u"b", prefix + u"a", prefix};
    MSD::Sort(strings);
    EXPECT_EQ((std::vector<std::u16string>{prefix, prefix + u"a", prefix + u"b"}), strings);
}

TEST(TWRQuickSortTest, SortsLongCommonPrefixes) {
    const std::string prefix(50000, 'x');
    std::vector<std::string> strings = {prefix + "b", prefix + "a", prefix};
    TWRQuickSort::Sort(strings);
    EXPECT_EQ((std::vector<std::string>{prefix, prefix + "a", prefix + "b"}), strings);
}

TEST(StringSortsTest, RefuseUnitsOutsideTheAlphabetBeforeMovingAnything) {
    // 0x100 is the first value past the 256 allowed units. It sits behind the unordered pair "b",
    // "a", so a sort that checked only while moving would already have swapped them.
    const std::vector<std::u16string> input = {u"b", u"a", u"x\u0100", u"c"};
    struct Case {
        const char* name;
        void (*sort)(std::vector<std::u16string>&);
    };
    const Case cases[] = {
        {"LSD", [](std::vector<std::u16string>& a) { LSD::Sort(a, 1); }},
        {"MSD", [](std::vector<std::u16string>& a) { MSD::Sort(a); }},
        {"TWRQuickSort", [](std::vector<std::u16string>& a) { TWRQuickSort::Sort(a); }},
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> strings = input;
        EXPECT_THROW(c.sort(strings), std::invalid_argument) << c.name;
        EXPECT_EQ(input, strings) << c.name;
    }
    std::vector<std::u16string> shortOne = {u"ab", u"a"};
    // "a" has one unit where w asks for two; a negative w is refused as well.
    EXPECT_THROW(LSD::Sort(shortOne, 2), std::invalid_argument);
    EXPECT_THROW(LSD::Sort(shortOne, -1), std::invalid_argument);
}

}  // namespace
