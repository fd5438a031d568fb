/*
 * Holds JSON number reading to exact results at three levels: ReadNumber on a bare token, Parse
 * and Stringify on a whole document, and JsonSerializer into the fields of a record. One table of
 * tokens drives the first two levels, so the direct read and the parsed document must give the
 * same kind and value. Zeros matter throughout: == takes -0.0 and 0.0 as equal, so the checks that
 * must see the sign compare bit patterns or ask signbit. The other tests cover the NaN and
 * infinity words and the exact texts of refusals.
 */
#include "engine/content/JsonNumber.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/content/JsonSerializer.h"

namespace engine::json {
namespace {

// Every starting value differs from what the test reads, so a field the reader skips cannot pass
// by luck.
struct Extremes {
    double tiny = 1;
    double negativeZero = 1;
    int64_t big = 0;
    float ratio = 1;
};
QV_DESCRIBE(Extremes, tiny, negativeZero, big, ratio)

struct NumberCase {
    const char* text;  // one array element
    Number::Kind kind;
    // Only the member that matches kind carries the value. The other two must be 0, because the
    // direct test compares all three whatever the kind.
    int64_t int64;
    uint64_t uint64;
    double real;
};

constexpr auto kInt = Number::Kind::Int64;
constexpr auto kUint = Number::Kind::Uint64;
constexpr auto kReal = Number::Kind::Double;

// A fraction or an exponent makes a token a double even when it is whole, as in 3.0 and 1E2. A
// plain integer takes the first of int64, uint64 and double that fits: 18446744073709551615 is
// still a uint64, while one more becomes the double 2^64. On the negative side
// -9223372036854775809 rounds to -2^63. As an integer, "-0" has no sign to keep and reads as 0.
const NumberCase kNumberCases[] = {
    // Zero significands with large exponents: undefined behaviour in RapidJSON's precise path.
    {"-0E140", kReal, 0, 0, -0.0},
    {"0e55", kReal, 0, 0, 0.0},
    {"0.000e-999", kReal, 0, 0, 0.0},
    {"-0.0", kReal, 0, 0, -0.0},
    {"0.1", kReal, 0, 0, 0.1},
    {"0.30000000000000004", kReal, 0, 0, 0.30000000000000004},
    {"1e308", kReal, 0, 0, 1e308},
    {"1.7976931348623157e308", kReal, 0, 0, std::numeric_limits<double>::max()},
    {"5e-324", kReal, 0, 0, std::numeric_limits<double>::denorm_min()},
    {"2.2250738585072011e-308", kReal, 0, 0, 2.2250738585072011e-308},  // a classic hard rounding case
    {"1e-400", kReal, 0, 0, 0.0},  // below every double: a zero of its sign
    {"-1e-400", kReal, 0, 0, -0.0},
    {"-0."
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "00000000000000000000000000001",
     kReal, 0, 0, -0.0},
    {"3.0", kReal, 0, 0, 3.0},
    {"1E2", kReal, 0, 0, 100.0},
    {"9007199254740993", kInt, 9007199254740993, 0, 0},  // no double holds it
    {"-0", kInt, 0, 0, 0},
    {"-9223372036854775808", kInt, std::numeric_limits<int64_t>::min(), 0, 0},
    {"18446744073709551615", kUint, 0, std::numeric_limits<uint64_t>::max(), 0},
    {"18446744073709551616", kReal, 0, 0, 18446744073709551616.0},
    {"-9223372036854775809", kReal, 0, 0, -9223372036854775808.0},
};

TEST(JsonNumberTest, ReadsEveryNumberExactly) {
    for (const auto& c : kNumberCases) {
        SCOPED_TRACE(c.text);
        Number number;
        // A null return means success; otherwise the result is the reason as text.
        ASSERT_EQ(nullptr, ReadNumber(c.text, number));
        ASSERT_EQ(c.kind, number.kind);
        EXPECT_EQ(c.int64, number.int64);
        EXPECT_EQ(c.uint64, number.uint64);
        // The bits tell -0.0 from 0.0, so "1e-400" and "-1e-400" cannot pass for one another.
        EXPECT_EQ(std::bit_cast<uint64_t>(c.real), std::bit_cast<uint64_t>(number.real));
    }
}

TEST(JsonNumberTest, ParseKeepsNumbersExactAndStringifyRoundTrips) {
    for (const auto& c : kNumberCases) {
        SCOPED_TRACE(c.text);
        rapidjson::Document document;
        std::string error;
        ASSERT_TRUE(Parse("[" + std::string(c.text) + "]", document, &error)) << error;
        const Value& value = document[0];
        switch (c.kind) {
            case kInt:
                ASSERT_TRUE(value.IsInt64());
                EXPECT_EQ(c.int64, value.GetInt64());
                break;
            case kUint:
                // RapidJSON answers true to IsUint64 for small non-negative integers too, so the
                // second half shows that the value really lies above the int64 range.
                ASSERT_TRUE(value.IsUint64() && !value.IsInt64());
                EXPECT_EQ(c.uint64, value.GetUint64());
                break;
            case kReal:
                ASSERT_TRUE(value.IsDouble());
                EXPECT_EQ(std::bit_cast<uint64_t>(c.real), std::bit_cast<uint64_t>(value.GetDouble()));
                break;
        }
        // What the writer makes of it reads back as the same value.
        rapidjson::Document again;
        ASSERT_TRUE(Parse(Stringify(document), again, &error)) << error;
        EXPECT_TRUE(again == document) << Stringify(document);
        // RapidJSON compares doubles by value, so the document comparison above would not notice a
        // zero that lost its sign on the way.
        if (c.kind == kReal) {
            EXPECT_EQ(std::bit_cast<uint64_t>(c.real), std::bit_cast<uint64_t>(again[0].GetDouble()));
        }
    }
}

TEST(JsonNumberTest, ParseKeepsNanAndInfinityWords) {
    rapidjson::Document document;
    ASSERT_TRUE(Parse("[NaN, Infinity, -Infinity]", document, nullptr));
    // NaN is unequal even to itself, so it cannot be checked with EXPECT_EQ like the infinities.
    EXPECT_TRUE(std::isnan(document[0].GetDouble()));
    EXPECT_EQ(std::numeric_limits<double>::infinity(), document[1].GetDouble());
    EXPECT_EQ(-std::numeric_limits<double>::infinity(), document[2].GetDouble());
    EXPECT_EQ("[NaN,Infinity,-Infinity]", Stringify(document));
}

TEST(JsonNumberTest, RefusesNumbersNoDoubleHolds) {
    struct ErrorCase {
        const char* text;
        const char* error;
    };
    // The offset is where the refused token starts, not where reading stopped: in "[1, -1.8e308]"
    // the minus sign is at index 4. The largest double is about 1.797e308, so 1.8e308 is just past
    // it. The last case is no number at all and shows that other parse errors share the format.
    const ErrorCase cases[] = {
        {"[9e308]", "JSON parse error at offset 1: Number too big to be stored in double."},
        {"[1, -1.8e308]", "JSON parse error at offset 4: Number too big to be stored in double."},
        {"{\"a\": 1e400}", "JSON parse error at offset 6: Number too big to be stored in double."},
        {"[1,]", "JSON parse error at offset 3: Invalid value."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        rapidjson::Document document;
        document.SetObject();  // a failed parse leaves the document as it was
        std::string error;
        EXPECT_FALSE(Parse(c.text, document, &error));
        EXPECT_EQ(c.error, error);
        EXPECT_TRUE(document.IsObject() && document.MemberCount() == 0);
    }
    Number number;
    // Called directly, the reader gives the bare reason without an offset. The token must be a
    // number to its last character, so "1x" is refused and not read as 1, and an empty token is
    // invalid too.
    EXPECT_STREQ(kNumberTooBig, ReadNumber("-9e308", number));
    EXPECT_STREQ(kNumberInvalid, ReadNumber("1x", number));
    EXPECT_STREQ(kNumberInvalid, ReadNumber("", number));
}

TEST(JsonNumberTest, SerializerReadsExtremeNumbersIntoFields) {
    Extremes read;
    std::string error;
    ASSERT_TRUE(JsonSerializer::FromJson(
        R"({"tiny": 5e-324, "negativeZero": -0E140, "big": 9007199254740993, "ratio": 0e55})", read, &error))
        << error;
    EXPECT_EQ(std::numeric_limits<double>::denorm_min(), read.tiny);
    // The comparison alone would accept either zero; signbit adds that the minus of "-0E140"
    // reached the field.
    EXPECT_TRUE(read.negativeZero == 0.0 && std::signbit(read.negativeZero));
    EXPECT_EQ(9007199254740993, read.big);
    EXPECT_EQ(0.0f, read.ratio);
    Extremes back;
    ASSERT_TRUE(JsonSerializer::FromJson(JsonSerializer::ToJson(read), back, &error)) << error;
    EXPECT_EQ(std::bit_cast<uint64_t>(read.tiny), std::bit_cast<uint64_t>(back.tiny));
    EXPECT_EQ(std::bit_cast<uint64_t>(read.negativeZero), std::bit_cast<uint64_t>(back.negativeZero));
    EXPECT_EQ(read.big, back.big);
}

}  // namespace
}  // namespace engine::json
