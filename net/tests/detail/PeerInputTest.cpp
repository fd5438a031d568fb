// The connection library's handling of peer input: the bounded JSON parse and the size cut of quoted text.

#include "net/detail/PeerInput.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace QV::WNet::detail {
namespace {

// The parentheses matter: with braces the two arguments would be taken as a list of characters
// instead of a count and a character.
std::string Repeat(std::size_t count, char c = 'a') {
    return std::string(count, c);
}

// Up to 4096 bytes come back unchanged. Longer text is cut at or before that limit and followed by
// its full length in bytes. With 4095 letters and a two-byte character the total is 4097; the
// character would end past the limit, so 4095 bytes are kept.
TEST(PeerInputTest, PeerTextIsCutAtACharacterBoundaryWithItsFullLength) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    // The "b" after the four-byte character is a literal of its own, since right after \x80 it
    // would be read as another hex digit. The total there is 4093 + 4 + 1 = 4098.
    const Case cases[] = {
        {"empty", "", ""},
        {"at the limit", Repeat(4096), Repeat(4096)},
        {"one byte over", Repeat(4097), Repeat(4096) + " ... (4097 bytes in all)"},
        {"a megabyte", Repeat(1 << 20), Repeat(4096) + " ... (1048576 bytes in all)"},
        // A character across the limit goes whole: two, three and four bytes.
        {"two-byte character", Repeat(4095) + "\xC3\xA9", Repeat(4095) + " ... (4097 bytes in all)"},
        {"three-byte character", Repeat(4094) + "\xE2\x82\xAC", Repeat(4094) + " ... (4097 bytes in all)"},
        {"four-byte character", Repeat(4093) + "\xF0\x9F\x98\x80" + "b",
         Repeat(4093) + " ... (4098 bytes in all)"},
        {"character right after the limit", Repeat(4096) + "\xC3\xA9",
         Repeat(4096) + " ... (4098 bytes in all)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, PeerText(c.text));
    }
}

TEST(PeerInputTest, ParseIsBoundedByDepthAndRefusesWithAReason) {
    // Builds depth opening brackets followed by as many closing ones, so the text is valid JSON
    // and depth is the sole ground for refusing it.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    std::string error;
    EXPECT_TRUE(ParsePeerJson(nested(512), &error)) << error;
    EXPECT_FALSE(ParsePeerJson(nested(513), &error));
    EXPECT_NE(std::string::npos, error.find("deeper than 512")) << error;
    // Far deeper than any stack holds, and unterminated: refused at the bound, not read to the end.
    EXPECT_FALSE(ParsePeerJson(std::string(20'000'000, '['), &error));
    EXPECT_NE(std::string::npos, error.find("deeper than 512")) << error;

    // The list is valid JSON, but the object parse also demands an object at the root.
    EXPECT_FALSE(ParsePeerObject("[1]", &error));
    EXPECT_EQ("the JSON root is a list, not an object", error);
    // Here it is enough that some reason is given; its wording is not pinned.
    EXPECT_FALSE(ParsePeerObject("{\"a\":1", &error));
    EXPECT_FALSE(error.empty());
    const std::optional<QVFramework::JsonDictionary> object = ParsePeerObject(R"({"a":{"b":[1]}})", &error);
    ASSERT_TRUE(object);
    EXPECT_TRUE(ObjectMember(*object, "a"));
}

TEST(PeerInputTest, MemberReadsTakeOnlyTheirKind) {
    // The error argument can be left out when the reason is not wanted.
    const std::optional<QVFramework::JsonDictionary> object = ParsePeerObject(
        R"({"small":7,"big":4294967296,"real":1.5,"text":"t","list":[1],"map":{},"null":null})");
    ASSERT_TRUE(object);
    EXPECT_EQ(7, Int32Member(*object, "small"));
    // 4294967296 is 2 to the power 32. It gives no value here rather than being truncated to 0,
    // while the 64-bit read takes it.
    EXPECT_EQ(std::nullopt, Int32Member(*object, "big"));
    EXPECT_EQ(4294967296, Int64Member(*object, "big"));
    // A fraction is not rounded, and a missing member gives the same empty result as one of the
    // wrong kind.
    EXPECT_EQ(std::nullopt, Int64Member(*object, "real"));
    EXPECT_EQ(std::nullopt, Int64Member(*object, "missing"));
    ASSERT_NE(nullptr, TextMember(*object, "text"));
    EXPECT_EQ("t", *TextMember(*object, "text"));
    EXPECT_EQ(nullptr, TextMember(*object, "small"));
    EXPECT_NE(nullptr, ListMember(*object, "list"));
    EXPECT_EQ(nullptr, ListMember(*object, "map"));
    EXPECT_NE(nullptr, ObjectMember(*object, "map"));
    // Text comes out without quotes; the other kinds come out as their JSON form.
    EXPECT_EQ("t", ValueText(*object->Find("text")));
    EXPECT_EQ("4294967296", ValueText(*object->Find("big")));
    EXPECT_EQ("[1]", ValueText(*object->Find("list")));
    EXPECT_EQ("null", ValueText(*object->Find("null")));
}

}  // namespace
}  // namespace QV::WNet::detail
