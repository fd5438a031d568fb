/*
 * Checks the type registry, the types reported for live objects, and the hash values and texts
 * that must stay fixed. Types are handled as pointers to unique entries, so the tests compare
 * addresses to prove that two lookups give the same type. The registry is reached through static
 * calls and keeps what a test registers, which is why registration uses assembly names of its own.
 */
#include "engine/core/TypeRegistry.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/Asset.h"
#include "engine/core/Hash128.h"
#include "engine/core/HashCode.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"

namespace engine {
namespace {

TEST(TypeRegistryTest, AssignabilityFollowsBasesArraysAndLists) {
    const Type* object = EngineTypes::Object();
    const Type* asset = EngineTypes::Asset();
    const Type* text = EngineTypes::TextAsset();
    const Type* sprite = EngineTypes::Sprite();
    // Reads as an assignment: can a variable of type "to" hold a value of type "from"?
    struct Case {
        const Type* to;
        const Type* from;
        bool expected;
    };
    const Case cases[] = {
        {object, sprite, true},
        {object, TypeRegistry::ArrayOf(sprite), true},
        {asset, text, true},
        {text, asset, false},  // a base does not stand for a derived type
        {text, sprite, false},
        {TypeRegistry::ArrayOf(asset), TypeRegistry::ArrayOf(sprite), true},
        {TypeRegistry::ArrayOf(sprite), TypeRegistry::ArrayOf(asset), false},
        {TypeRegistry::ArrayOf(sprite), sprite, false},
        {TypeRegistry::ListOf(asset), TypeRegistry::ListOf(sprite), false},  // lists are invariant
        {TypeRegistry::ListOf(sprite), TypeRegistry::ListOf(sprite), true},
        {sprite, nullptr, false},
    };
    // Arrays follow their elements, so a Sprite array fits an Asset array but not the reverse,
    // while lists need the same element type. A null source type is refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to->FullName() + " <- " + (c.from ? c.from->FullName() : "null"));
        EXPECT_EQ(c.expected, c.to->IsAssignableFrom(c.from));
    }
    EXPECT_EQ("engine.Sprite[]", TypeRegistry::ArrayOf(sprite)->FullName());
    EXPECT_EQ(sprite, TypeRegistry::ListOf(sprite)->ElementType());
    // Asking twice must return the same pointer, or comparing types by address would fail for
    // arrays.
    EXPECT_EQ(TypeRegistry::ArrayOf(sprite), TypeRegistry::ArrayOf(sprite));
}

TEST(TypeRegistryTest, RegistersOnceAndRefusesAnotherBase) {
    Log::SetConsoleEnabled(false);
    const Type* base = TypeRegistry::Register("TypeRegistryTest.Lib", "T.Base");
    const Type* derived = TypeRegistry::Register("TypeRegistryTest.Lib", "T.Derived", base);
    ASSERT_NE(nullptr, derived);
    // Repeating a registration with the same base is harmless and returns the existing entry.
    EXPECT_EQ(derived, TypeRegistry::Register("TypeRegistryTest.Lib", "T.Derived", base));
    LogCapture log;
    // A different base for a known name is refused with null and an error naming the type; the
    // lookup below shows that the first entry stands.
    EXPECT_EQ(nullptr, TypeRegistry::Register("TypeRegistryTest.Lib", "T.Derived", EngineTypes::Asset()));
    EXPECT_TRUE(log.Contains(LogType::Error, "T.Derived"));
    EXPECT_EQ(derived, TypeRegistry::Find("TypeRegistryTest.Lib", "T.Derived"));
    EXPECT_EQ(nullptr, TypeRegistry::Find("TypeRegistryTest.Lib", "T.Missing"));
    EXPECT_TRUE(TypeRegistry::HasAssembly("TypeRegistryTest.Lib"));
    EXPECT_FALSE(TypeRegistry::HasAssembly("TypeRegistryTest.Other"));
    // Registered without a base, a type derives from Object.
    EXPECT_EQ(EngineTypes::Object(), base->BaseType());
    EXPECT_EQ(EngineTypes::Sprite(), TypeRegistry::Find("engine", "engine.Sprite"));
    Log::SetConsoleEnabled(true);
}

TEST(TypeRegistryTest, ObjectsReportTheirTypes) {
    // Must exist before Node::Create below, which needs a world to put the node in.
    Player player;
    const Asset text("a", "text", "");
    const Asset atlas("b", "atlas", "");
    const Asset sprite("c", "sprite", "");
    EXPECT_EQ(EngineTypes::TextAsset(), TypeRegistry::TypeOf(&text));
    // The type follows from the asset's second argument; one without an engine type of its own
    // falls back to the general Asset.
    EXPECT_EQ(EngineTypes::Asset(), TypeRegistry::TypeOf(&atlas));  // a stored type nobody claims
    EXPECT_EQ(EngineTypes::Sprite(), TypeRegistry::TypeOf(&sprite));
    EXPECT_EQ(EngineTypes::Node(), TypeRegistry::TypeOf(Node::Create("n")));
    EXPECT_EQ(nullptr, TypeRegistry::TypeOf(nullptr));
}

TEST(HashCodeTest, StringHashMatchesTheRuntime) {
    struct Case {
        // A std::string, not a char pointer, so that the row with an embedded zero keeps its full
        // five bytes until it reaches the hash.
        std::string text;
        // Signed 32 bits, so a hash with the top bit set is listed as a negative number.
        int32_t expected;
    };
    const Case cases[] = {
        {"abc", 1099313834},
        {"hero_icon/01", -1930065904},
        {"", 371857150},
        {std::string("ab\0cd", 5), 1093630535},  // stops at a zero unit: the hash of "ab"
        {"h\xC3\xA9ros", 1949575643},            // U+00E9 is one UTF-16 unit
        {"\xF0\x9F\x98\x80x", 1131360249},       // U+1F600 is two
        {"\xFF", 372001873},                     // a malformed byte counts as U+FFFD
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, StringHashCode(c.text));
    }
    // Values are folded in one at a time, each result being the seed of the next call.
    EXPECT_EQ(33, CombineHashCode(CombineHashCode(0, 1), 2));
}

TEST(HashCodeTest, Hash128TextIs32LowerCaseDigits) {
    const Hash128 hash{0x0123456789abcdefULL, 0xfedcba9876543210ULL};
    // The first half is printed first and keeps its leading zero, so the text has 32 digits
    // whatever the value.
    EXPECT_EQ("0123456789abcdeffedcba9876543210", hash.ToString());
    // Parsing accepts upper and lower case, even mixed, although the text written is lower case.
    EXPECT_EQ(hash, Hash128::Parse("0123456789ABCDEFfedcba9876543210"));
    EXPECT_FALSE(Hash128::Parse("0123456789abcdeffedcba987654321"));    // 31 digits
    EXPECT_FALSE(Hash128::Parse("0123456789abcdeffedcba98765432100"));  // 33 digits
    // The length is right here, but the 17th character is a "g", which is no hexadecimal digit. A
    // failed parse gives a hash that tests as false.
    EXPECT_FALSE(Hash128::Parse("0123456789abcdefgedcba9876543210"));
}

}  // namespace
}  // namespace engine
