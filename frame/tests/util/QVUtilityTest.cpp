/*
 * Tests the general helpers of QVUtility: text formatting, MD5 hashing and signing, game time and
 * an ID check. Formatting gets the most attention, through a table of number formats and through
 * arguments whose ToString calls Format again. It reuses its builders per thread, so nested,
 * failed and parallel calls are each checked for text leaking between results. The signing text is
 * shared static state, which its test clears before and after use.
 */
#include "frame/util/QVUtility.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "frame/foundation/StageworkException.h"

namespace QVFramework {
namespace {

struct FormatCase {
    const char* format;
    // FormatArg wraps different kinds of value in one type, which lets them share a table.
    FormatArg arg;
    const char* expected;
};

TEST(QVUtilityTest, FormatPlacesArgumentsWithAlignmentAndEscapes) {
    EXPECT_EQ("a/007", QVUtility::Format("{0}/{1:D3}", "a", 7));
    EXPECT_EQ("abcd", QVUtility::Format("{0}{1}", "ab", std::string("cd")));
    // Doubled braces stand for one literal brace, so this reads as {{, {0}, }} and gives {5}.
    EXPECT_EQ("{5}", QVUtility::Format("{{{0}}}", 5));
    EXPECT_EQ("   42|42   |", QVUtility::Format("{0,5}|{0,-5}|", 42));
    // The value is formatted first and padded second: -1.50 has five characters, so two spaces
    // fill the width of 7.
    EXPECT_EQ("[  -1.50]", QVUtility::Format("[{0,7:F2}]", -1.5));
    EXPECT_EQ("no items", QVUtility::Format("no items"));
    EXPECT_EQ("b-a", QVUtility::Format("{1}-{0}", "a", "b"));
}

TEST(QVUtilityTest, FormatWritesValuesAsTheInvariantCultureDoes) {
    // A typed null pointer takes the text route, unlike the bare nullptr in the last row; both
    // must print as nothing.
    const char* nullText = nullptr;
    // Precision counts digits without the sign, so D4 turns -5 into -0005. Hex width follows the
    // argument's type: -1 gives 4 digits as a short, 8 as an int and 16 as an int64_t. Rounding
    // looks at the stored value: 0.25 is an exact half and goes up to 0.3, while 2.675 is stored
    // just below the half and gives 2.67. Size alone does not choose the exponent form: 1e15
    // prints as 1E+15, but 1234567890123456 keeps its digits.
    const FormatCase cases[] = {
        // integers
        {"{0:D}", -5, "-5"},
        {"{0:D4}", -5, "-0005"},
        {"{0:X}", 255, "FF"},
        {"{0:x8}", 255, "000000ff"},
        {"{0:X}", -1, "FFFFFFFF"},
        {"{0:X}", int64_t{-1}, "FFFFFFFFFFFFFFFF"},
        {"{0:X}", static_cast<short>(-1), "FFFF"},
        {"{0}", std::numeric_limits<uint64_t>::max(), "18446744073709551615"},
        {"{0}", std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
        {"{0:N0}", -1234567, "-1,234,567"},
        {"{0:F1}", 7, "7.0"},
        {"{0:E2}", 12345, "1.23E+004"},
        {"{0:G3}", 12345, "1.23E+04"},
        {"{0:G}", 1000000, "1000000"},
        // fixed, grouped, percent: halves go away from zero on the exact binary value
        {"{0:F}", 1.0, "1.00"},
        {"{0:F1}", 0.25, "0.3"},
        {"{0:F0}", 2.5, "3"},
        {"{0:F2}", 2.675, "2.67"},  // 2.67499999... in binary
        {"{0:F3}", -0.0004, "-0.000"},
        {"{0:F2}", 999.999, "1000.00"},
        {"{0:N}", 1234567.891, "1,234,567.89"},
        {"{0:N1}", 0.05, "0.1"},
        {"{0:P}", 0.5, "50.00 %"},
        {"{0:P1}", -0.1234, "-12.3 %"},
        // exponential and general
        {"{0:E}", 12345.678, "1.234568E+004"},
        {"{0:e2}", 0.00012, "1.20e-004"},
        {"{0:E0}", 0.0, "0E+000"},
        {"{0:G3}", 3.14159, "3.14"},
        {"{0:g2}", 0.000012345, "1.2e-05"},
        // shortest round-trip text
        {"{0}", 0.1, "0.1"},
        {"{0}", 2.0, "2"},
        {"{0}", 1.0 / 3, "0.3333333333333333"},
        {"{0:R}", 0.1 + 0.2, "0.30000000000000004"},
        {"{0}", 123456789012345.0, "123456789012345"},
        {"{0}", 1e15, "1E+15"},
        {"{0}", 1234567890123456.0, "1234567890123456"},
        {"{0}", 0.0001, "0.0001"},
        {"{0}", 0.00001, "1E-05"},
        {"{0}", -0.0, "-0"},
        {"{0}", 0.1f, "0.1"},
        {"{0}", 1e7f, "1E+07"},
        {"{0}", 12345678.0f, "12345678"},
        {"{0}", std::nan(""), "NaN"},
        {"{0:F2}", -INFINITY, "-Infinity"},
        // values without numeric formats ignore the format item
        {"{0}", true, "True"},
        {"{0:D3}", false, "False"},
        {"{0}", 'c', "c"},
        {"{0:D3}", "txt", "txt"},
        {"[{0}]", nullText, "[]"},
        {"[{0}]", nullptr, "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format + std::string(" -> ") + c.expected);
        // Passes the one argument as a list of length 1, which is why the formats in the table
        // only use index 0.
        EXPECT_EQ(c.expected, QVUtility::FormatList(c.format, {&c.arg, 1}));
    }
}

TEST(QVUtilityTest, FormatThrowsWhenTheTextDoesNotFitItsArguments) {
    // Mixes broken braces, bad indexes and unusable specifiers. The text {0:R} is here because the
    // argument is an integer; the table above accepts R for a double.
    const char* badTexts[] = {"{0}",         "{1}",   "{",     "}",         "a}b",
                              "{a}",         "{0",    "{0:D3", "{-1}",      "{0,}",
                              "{0,9999999}", "{0:Q}", "{0:R}", "{0:D1234}", "{0:F{1}}"};
    for (const char* text : badTexts) {
        SCOPED_TRACE(text);
        // With the argument 5 this text would be valid, so it is called with no argument at all.
        if (std::string(text) == "{0}") {
            EXPECT_THROW(QVUtility::Format(text), FormatException);
        } else {
            EXPECT_THROW(QVUtility::Format(text, 5), FormatException);
        }
    }
    EXPECT_THROW(QVUtility::Format("{0:D}", 1.5), FormatException);  // D and X are for integers only
    EXPECT_THROW(QVUtility::Format("{0:X}", 1.5f), FormatException);
}

// An argument whose text is itself made with Format on the same thread.
struct Nested {
    std::string name;
    std::string ToString() const { return QVUtility::Format("<{0}:{1:D2}>", name, 3); }
};

struct Outer {
    Nested inner;
    std::string ToString() const { return QVUtility::Format("({0})", inner); }
};

TEST(QVUtilityTest, FormatInsideAnArgumentsTextLeavesBothResultsRight) {
    Nested nested{"x"};
    // The inner Format runs while the outer result is half built, and again for the repeated
    // index. A single shared builder would mix the two texts.
    EXPECT_EQ("<x:03>|5|<x:03>", QVUtility::Format("{0}|{1}|{0}", nested, 5));
    // Two levels of nesting: Outer formats Nested, which formats its own name.
    EXPECT_EQ("[(<y:03>)]", QVUtility::Format("[{0}]", Outer{{"y"}}));

    // The reused builder never leaks into an earlier result.
    std::string first = QVUtility::Format("{0}", "first");
    std::string second = QVUtility::Format("{0}", "second");
    EXPECT_EQ("first", first);
    EXPECT_EQ("second", second);
}

// Its text conversion fails inside a nested Format.
struct Broken {
    // Index 1 is out of range with a single argument, so this throws while the outer call is still
    // in progress.
    std::string ToString() const { return QVUtility::Format("{1}", 0); }
};

TEST(QVUtilityTest, FormatKeepsItsBuildersAfterAFailedCall) {
    EXPECT_THROW(QVUtility::Format("a {0} b", Broken{}), FormatException);
    // The failure comes after a nested call has already succeeded, at the index that has no
    // argument.
    EXPECT_THROW(QVUtility::Format("ok {0} {9}", Nested{"a"}), FormatException);
    // After both failures a doubly nested call must still work and show no leftover such as "a "
    // or "ok ".
    EXPECT_EQ("(<b:03>)", QVUtility::Format("{0}", Outer{{"b"}}));
}

TEST(QVUtilityTest, FormatOnFourThreadsGivesEachItsOwnText) {
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no lock is needed, and the vector is read only
    // after the joins.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The value t is captured by copy because the loop changes it while the threads run.
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 2000; ++i) {
                std::string expected = "t" + std::to_string(t) + "/" + std::to_string(i);
                if (QVUtility::Format("t{0}/{1}", t, i) != expected) ++wrong[static_cast<size_t>(t)];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(std::vector<int>(4, 0), wrong);
}

// A stream whose reads fail part-way.
class FailingBuffer : public std::streambuf {
  protected:
    // Input functions of std::istream normally catch what a buffer throws and set badbit, so the
    // test below expects ios_base::failure and not this runtime_error.
    int_type underflow() override { throw std::runtime_error("disk gone"); }
};

TEST(QVUtilityTest, MD5HashOfTextIsUpperCaseAndOfStreamLowerCase) {
    EXPECT_EQ("5D41402ABC4B2A76B9719D911017C592", QVUtility::MD5Hash("hello"));
    EXPECT_EQ("D41D8CD98F00B204E9800998ECF8427E", QVUtility::MD5Hash(""));

    std::istringstream stream("--hello");
    stream.ignore(2);  // only the remaining bytes count
    EXPECT_EQ("5d41402abc4b2a76b9719d911017c592", QVUtility::MD5Hash(stream));

    std::string large(200 * 1024, 'q');  // more than one read
    std::istringstream largeStream(large);
    std::string upper = QVUtility::MD5Hash(large);
    std::string lower = QVUtility::MD5Hash(largeStream);
    // Brings the upper-case digest of the text form to the lower case of the stream form. The cast
    // to unsigned char is needed because tolower is undefined for negative values.
    for (char& c : upper) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(upper, lower);

    FailingBuffer failing;
    std::istream broken(&failing);
    EXPECT_THROW(QVUtility::MD5Hash(broken), std::ios_base::failure);
    // The digest the failed read left unfinished is not carried into the next.
    EXPECT_EQ("5D41402ABC4B2A76B9719D911017C592", QVUtility::MD5Hash("hello"));
}

TEST(QVUtilityTest, MD5TickSignsTheInstalledTextFollowedByTheTick) {
    const std::string signingText = "test-signing-text-0123456789abcdef";  // 34 characters, a dummy
    ASSERT_EQ(34u, signingText.size());
    engine::LogCapture capture;

    // Empty text is accepted and clears the setting, after which MD5Tick has nothing to sign with
    // and must throw.
    ASSERT_TRUE(QVUtility::SetSigningText(""));
    try {
        QVUtility::MD5Tick("1700000000");
        ADD_FAILURE() << "MD5Tick without a signing text must throw";
    } catch (const StageworkException&) {
    }

    ASSERT_TRUE(QVUtility::SetSigningText(signingText));
    // Builds the expected value with the stream form of MD5Hash, because MD5Tick also answers in
    // lower case.
    std::istringstream expected(signingText + "1700000000");
    EXPECT_EQ(QVUtility::MD5Hash(expected), QVUtility::MD5Tick("1700000000"));

    // A malformed setting is refused and the installed one stays.
    EXPECT_FALSE(QVUtility::SetSigningText("too short"));
    // This text has 34 characters, as many as the accepted one, so it is the line break that gets
    // it refused.
    EXPECT_FALSE(QVUtility::SetSigningText(std::string(33, 'a') + "\n"));
    std::istringstream again(signingText + "7");
    EXPECT_EQ(QVUtility::MD5Hash(again), QVUtility::MD5Tick("7"));

    // The installed text must not appear in a captured log line, including those around the
    // refused settings.
    for (const auto& line : capture.Lines()) EXPECT_EQ(std::string::npos, line.text.find(signingText));
    // The setting outlives the test, so it is cleared for whatever runs next.
    QVUtility::SetSigningText("");
}

struct GameTimeCase {
    QVUtility::TicksType type;
    // An offset from StartTime, which may be negative for a time before it.
    std::chrono::nanoseconds sinceEpoch;
    int64_t expected;
};

TEST(QVUtilityTest, GetGameTimeRoundsHalvesToEven) {
    using std::chrono::nanoseconds;
    using T = QVUtility::TicksType;
    // Halves go to the even neighbour: 3.5 s and 4.5 s both give 4, and -3.5 s gives -4. One
    // nanosecond past 2.5 s is no longer a half and gives 3. NS is cut to whole hundreds instead
    // of rounded, so 350 gives 300. The last row uses a value cast to the enum and expects the
    // smallest int64_t.
    const GameTimeCase cases[] = {
        {T::S, nanoseconds(3'500'000'000), 4},
        {T::S, nanoseconds(4'500'000'000), 4},
        {T::S, nanoseconds(-3'500'000'000), -4},
        {T::S, nanoseconds(1'500'000'000), 2},
        {T::S, nanoseconds(2'500'000'000), 2},
        {T::S, nanoseconds(2'500'000'001), 3},
        {T::S, nanoseconds(-2'600'000'000), -3},
        {T::MS, nanoseconds(4'500'000), 4},
        {T::MS, nanoseconds(5'500'000), 6},
        {T::NS, nanoseconds(300), 300},
        {T::NS, nanoseconds(350), 300},
        {T::NS, nanoseconds(100), 100},
        {static_cast<T>(3), nanoseconds(5), std::numeric_limits<int64_t>::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(c.type) << " at " << c.sinceEpoch.count() << " ns");
        // The clock's own tick may be coarser than a nanosecond, so the offset is converted
        // explicitly.
        auto time = QVUtility::StartTime() +
                    std::chrono::duration_cast<std::chrono::system_clock::duration>(c.sinceEpoch);
        EXPECT_EQ(c.expected, QVUtility::GetGameTime(c.type, time));
    }
    // Without a time: now, in seconds since the epoch.
    EXPECT_NEAR(static_cast<double>(std::time(nullptr)),
                static_cast<double>(QVUtility::GetGameTime(QVUtility::TicksType::S)), 2.0);
}

TEST(QVUtilityTest, CheckShuMeiIDWantsALeadingDigitTwo) {
    EXPECT_TRUE(QVUtility::CheckShuMeiID("2x"));
    // The first character alone decides, so a lone 2 passes while a 2 in second place does not
    // help.
    EXPECT_TRUE(QVUtility::CheckShuMeiID("2"));
    EXPECT_FALSE(QVUtility::CheckShuMeiID("12"));
    EXPECT_FALSE(QVUtility::CheckShuMeiID(""));
    EXPECT_FALSE(QVUtility::CheckShuMeiID("x2"));
}

}  // namespace
}  // namespace QVFramework
