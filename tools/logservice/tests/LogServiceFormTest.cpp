/*
 * Checks form decoding, field lookup, the signature and the date format with fixed inputs and
 * expected results, without a running service.
 */
#include "tools/logservice/LogServiceForm.h"

#include <gtest/gtest.h>

namespace {

TEST(LogServiceForm, DecodesFormComponents) {
    struct Case {
        const char* in;
        std::optional<std::string> out;
    };
    const Case cases[] = {
        {"a+b%20c", "a b c"},          {"%7B%22k%22%3A1%7D", "{\"k\":1}"},
        {"%e4%b8%ad", "\xe4\xb8\xad"}, {"", ""},
        {"50%", std::nullopt},         {"%4", std::nullopt},
        {"%zz", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(logservice::DecodeFormComponent(c.in), c.out) << c.in;
}

TEST(LogServiceForm, FindsTheNamedField) {
    // The body is split at "&" before decoding, so the %26 stays inside the value. An empty field
    // gives "", a missing one nullopt.
    EXPECT_EQ(logservice::FormField("x=1&data=a%26b+c", "data"), "a&b c");
    EXPECT_EQ(logservice::FormField("data=", "data"), "");
    EXPECT_EQ(logservice::FormField("", "data"), std::nullopt);
    EXPECT_EQ(logservice::FormField("datax=1", "data"), std::nullopt);
}

TEST(LogServiceForm, SignsTheSigningTextAndDate) {
    // QvlogserviceTest sends this same signature for the same text and date; the three values
    // belong together.
    EXPECT_EQ(logservice::Signature("Zq8-log-signing-text-for-tests-012", "1650000000"),
              "ecc189452389b11aab7284992db541d2");
    for (const char* good : {"0012", "1650000000"}) EXPECT_TRUE(logservice::IsDateText(good)) << good;
    for (const char* bad : {"", "12", "12a4", "-123", "1650000000.5"})
        EXPECT_FALSE(logservice::IsDateText(bad)) << bad;
}

}  // namespace
