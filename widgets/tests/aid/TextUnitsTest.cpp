// The counting and rewriting behind the text aids, on texts mixing ASCII, CJK and characters outside the
// basic plane (two UTF-16 units).

#include "widgets/aid/detail/TextUnits.h"

#include <gtest/gtest.h>

#include <string>

namespace QV::NR::detail {
namespace {

TEST(TextUnitsTest, LengthsWeightsAndBytesCountUtf16Units) {
    struct Case {
        std::string text;
        size_t units;
        double weight;
        size_t bytes;
    };
    const Case cases[] = {
        {"", 0, 0.0, 0},
        {"abcd", 4, 2.0, 4},
        {"x中文", 3, 2.5, 5},
        {"\x7f", 1, 1.0, 1},              // DEL: a unit, full width, one byte
        {"\xF0\x9F\x98\x80", 2, 2.0, 4},  // a pair: two units
        {"a\xFF", 2, 1.5, 3},             // a malformed byte counts as U+FFFD
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.units, Utf16Length(c.text));
        EXPECT_DOUBLE_EQ(c.weight, WidthWeight(c.text));
        EXPECT_EQ(c.bytes, ByteLength(c.text));
    }
}

TEST(TextUnitsTest, CountFormatTruncatesToThousandsMillionsAndBillions) {
    const std::pair<std::string, std::string> cases[] = {
        {"432", "432"},
        {"4321", "4K"},
        {"12345", "12K"},
        {"56789", "56K"},
        {"999999", "999K"},
        {"1234567", "1M"},
        {"12345678", "12M"},
        {"999999999", "999M"},
        {"1000000000", "1B"},
        {"98765432109", "98B"},
        {"987654321098", "987B"},
        {"1234567890123", "1234567890123"},  // a fourth unit would be needed: unchanged
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(out, CountFormat(in));
    }
}

TEST(TextUnitsTest, LimitLinesSplitsAtMarkersAndBreaksByWeight) {
    struct Case {
        std::string text;
        int maxLine, perLine;
        std::string expected;
    };
    const Case cases[] = {
        {"abcdefg", 3, 2, "abcd\nefg"},
        {"x/ny", 3, 2, "x\ny"},
        {"abcdefghij", 2, 3, "abcdef\nghij"},
        {"ab/ncd", 2, 3, "ab\ncd"},
        {"ab", 2, 3, "ab"},  // one short piece, no newline after it
        {"abcdefg", 0, 2, ""},
        {"a\n\n/nb", 3, 9, "a\nb"},              // empty pieces are dropped
        {"ab/ncd/nef", 2, 9, "ab\ncd/nef"},      // the last piece holds the rest
        {"abcdefghij", 2, 2, "abcd\nefgh"},      // broken pieces past maxLine are left out
        {"中文中文中", 3, 2, "中文\n中文\n中"},  // full-width characters weigh 1
        {"abcd", 3, 2, "abcd"},                  // a break at the very end adds no empty line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string once = LimitLines(c.text, c.maxLine, c.perLine);
        EXPECT_EQ(c.expected, once);
        EXPECT_EQ(once, LimitLines(once, c.maxLine, c.perLine)) << "a second pass leaves the result";
    }
}

}  // namespace
}  // namespace QV::NR::detail
