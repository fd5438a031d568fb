/*
 * Checks fixed-point decimal numbers from text to product and back. A table of inputs fixes which
 * spellings Parse accepts and which it refuses, with ToString showing that the written scale
 * survives. The product tests cover truncation and both kinds of overflow, and the last test
 * repeats the text round trip while the process-wide locales use a decimal comma.
 */
#include "engine/core/Decimal.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <optional>
#include <stdexcept>
#include <string>

namespace engine {
namespace {

TEST(DecimalTest, ParsesTheInvariantNumberFormatKeepingTheScale) {
    struct Case {
        const char* text;
        std::optional<std::string> value;  // none: refused
    };
    const Case cases[] = {
        {"12.50", "12.50"},
        {" +3.5 ", "3.5"},
        {"1,250.75", "1250.75"},
        {"3.5-", "-3.5"},
        {"-0.015", "-0.015"},
        {"7", "7"},
        {".5", "0.5"},
        {"5.", "5"},
        {"0.000000000000000001", "0.000000000000000001"},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"+-1", std::nullopt},
        {"-1-", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1,2.5,0", std::nullopt},
        {",5", std::nullopt},
        {"12,", std::nullopt},
        {"1 2", std::nullopt},
        {"12,50", "1250"},
        {"0.0000000000000000001", std::nullopt},
        {"9223372036854775807", "9223372036854775807"},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", "-9223372036854775808"},
        {"1e3", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Decimal> parsed = Decimal::Parse(c.text);
        // Stops the test on a mismatch, because the next step would otherwise read an expected
        // value that is absent.
        ASSERT_EQ(c.value.has_value(), parsed.has_value());
        if (parsed) {
            EXPECT_EQ(*c.value, parsed->ToString());
        }
    }
}

TEST(DecimalTest, TimesAHundredTruncatesToWholeFen) {
    struct Case {
        const char* price;
        int64_t fen;
        const char* product;
    };
    // The product keeps the price's scale: 0.015 times 100 reads 1.500, and ToLong drops the
    // fraction to give 1. Truncation goes toward zero, so -99.900 gives -99 and not -100.
    const Case cases[] = {{"0.015", 1, "1.500"},
                          {"3.999", 399, "399.900"},
                          {"12.50", 1250, "1250.00"},
                          {"6", 600, "600"},
                          {"-0.999", -99, "-99.900"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        const Decimal product = *Decimal::Parse(c.price) * Decimal(100, 0);
        EXPECT_EQ(c.fen, product.ToLong());
        EXPECT_EQ(c.product, product.ToString());
    }
    EXPECT_THROW(Decimal(INT64_MAX / 10, 0) * Decimal(100, 0), std::overflow_error);
    // The scales add up to 19 here, and the parse table shows 18 decimal places as the limit, so
    // even a product of 1 is refused.
    EXPECT_THROW(Decimal(1, 10) * Decimal(1, 9), std::overflow_error);
}

// A comma-decimal numeric facet, which every host has, unlike the named C locales.
struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(DecimalTest, TextKeepsThePointUnderACommaLocale) {
    // The new locale owns the facet and frees it, so there is no delete here.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    // Copied into a string because later setlocale calls may overwrite the returned buffer.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // The C library's own comma locale as well, where the host has one.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    EXPECT_EQ("12.50", Decimal::Parse("12.50")->ToString());
    EXPECT_EQ("1250.75", Decimal::Parse("1,250.75")->ToString());
    std::setlocale(LC_NUMERIC, before.c_str());
    std::locale::global(previous);
}

}  // namespace
}  // namespace engine
