/*
 * Checks the Base64 encoder and decoder on known pairs in both directions, and that the decoder
 * answers malformed text with an empty optional.
 */
#include "net/wire/detail/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using QV::WNet::detail::Base64Decode;
using QV::WNet::detail::Base64Encode;

std::vector<std::uint8_t> ToBytes(std::string_view s) {
    return {s.begin(), s.end()};
}

TEST(Base64Test, RoundTripsPublishedVectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(encoded, Base64Encode(ToBytes(plain)));
        EXPECT_EQ(ToBytes(plain), Base64Decode(encoded));
    }
    // These bytes split into the 6-bit groups 62, 63, 62, 63, the two values written as + and /,
    // which the ASCII cases above never produce.
    const std::vector<std::uint8_t> high = {0xfb, 0xff, 0xbf};
    EXPECT_EQ("+/+/", Base64Encode(high));
    EXPECT_EQ(high, Base64Decode("+/+/"));
}

TEST(Base64Test, RefusesMalformedText) {
    for (const char* bad : {"Zg=", "Zg", "Z===", "Zm=v", "Zm9v\n", "Zm9-", "=Zm9", "Zg==Zg=="}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Base64Decode(bad).has_value());
    }
}

}  // namespace
