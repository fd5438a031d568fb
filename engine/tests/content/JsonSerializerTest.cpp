/*
 * Checks JsonSerializer and the json::Parse and json::Stringify functions beside it, mostly by
 * writing a record to text and reading it back. Records are plain structs listed with QV_DESCRIBE,
 * and Everything gathers the field types so that one record serves most tests. The first tests fix
 * the written form and what happens to unknown, missing and non-finite values. The next ones
 * require a failed read to name the place of the misfit and to leave the record unchanged. The
 * last ones hold parsing and writing to the same nesting bound, json::kMaxDepth.
 */
#include "engine/content/JsonSerializer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace engine {
namespace {

// Travels as its number, not its name: Low is written as 0.
enum class Quality : uint8_t { Low = 0, Middle = 1, High = 2 };

struct Domains {
    std::string wgateDomainName;
    int32_t wgatePortNumber = 0;
};
QV_DESCRIBE(Domains, wgateDomainName, wgatePortNumber)

struct NamePosition {
    std::string name;
    glm::vec3 pos{0.0f};
};
QV_DESCRIBE(NamePosition, name, pos)

struct Everything {
    bool enableRelease = false;
    int64_t big = 0;
    uint16_t port = 0;
    float ratio = 0;
    double precise = 0;
    std::string text;
    Quality quality = Quality::Low;
    std::vector<int> ids;
    std::vector<bool> flags;
    std::map<std::string, float> weights;
    Domains domains;
    std::vector<NamePosition> NamePositions;
    glm::vec2 size{0.0f};
    glm::vec4 color{0.0f};
    // The glm constructor takes w first, so this is the identity rotation. The JSON array has w
    // last.
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};
QV_DESCRIBE(Everything, enableRelease, big, port, ratio, precise, text, quality, ids, flags, weights, domains,
            NamePositions, size, color, rotation)

struct VersionConfig {
    std::string version;
    std::string abConfigMd5;
};
QV_DESCRIBE(VersionConfig, version, abConfigMd5)

TEST(JsonSerializerTest, RoundTripKeepsEveryFieldType) {
    Everything in;
    in.enableRelease = true;
    in.big = -9007199254740993LL;  // not representable as a double
    // The top of the uint16_t range; 65536 is among the misfits further down.
    in.port = 65535;
    in.ratio = 0.1f;
    in.precise = 0.30000000000000004;
    // The explicit length keeps the zero byte, at which a plain literal would end. The six bytes
    // are q, a quote, a backslash, a newline, the zero and 0xE4, which is not valid UTF-8 on its
    // own and must still come back unchanged.
    in.text = std::string("q\"\\\n\0\xe4", 6);
    in.quality = Quality::High;
    in.ids = {1, -2, 3};
    // std::vector<bool> hands out proxies instead of bool references, so its elements cannot be
    // filled the way those of ids can.
    in.flags = {true, false};
    in.weights = {{"a", 0.5f}, {"b", -1.25f}};
    in.domains = {"gate.example", 7001};
    in.NamePositions = {{"left", {1.0f, 2.0f, 3.0f}}, {"right", {-1.0f, 0.0f, 1e-7f}}};
    in.size = {640.0f, 480.0f};
    in.color = {0.25f, 0.5f, 0.75f, 1.0f};
    in.rotation = glm::quat(0.5f, 0.5f, -0.5f, 0.5f);

    const std::string text = JsonSerializer::ToJson(in);
    Everything out;
    std::string error;
    ASSERT_TRUE(JsonSerializer::FromJson(text, out, &error)) << error << "\n" << text;
    EXPECT_EQ(in.enableRelease, out.enableRelease);
    EXPECT_EQ(in.big, out.big);
    EXPECT_EQ(in.port, out.port);
    EXPECT_EQ(in.ratio, out.ratio);
    EXPECT_EQ(in.precise, out.precise);
    EXPECT_EQ(in.text, out.text);
    EXPECT_EQ(in.quality, out.quality);
    EXPECT_EQ(in.ids, out.ids);
    EXPECT_EQ(in.flags, out.flags);
    EXPECT_EQ(in.weights, out.weights);
    EXPECT_EQ(in.domains.wgateDomainName, out.domains.wgateDomainName);
    EXPECT_EQ(in.domains.wgatePortNumber, out.domains.wgatePortNumber);
    // Stops the test here on a wrong size, since the next lines index element 1.
    ASSERT_EQ(2u, out.NamePositions.size());
    EXPECT_EQ("right", out.NamePositions[1].name);
    EXPECT_EQ(in.NamePositions[1].pos, out.NamePositions[1].pos);
    EXPECT_EQ(in.size, out.size);
    EXPECT_EQ(in.color, out.color);
    EXPECT_EQ(in.rotation, out.rotation);
}

TEST(JsonSerializerTest, WritesCompactObjectsWithFieldNamesInOrder) {
    EXPECT_EQ(R"({"version":"1.2.0","abConfigMd5":"d41d8c"})",
              JsonSerializer::ToJson(VersionConfig{"1.2.0", "d41d8c"}));
    Everything record;
    record.ratio = 0.1f;
    record.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    const std::string text = JsonSerializer::ToJson(record);
    // Widened to double, 0.1f would print as 0.10000000149011612. The comma in the pattern makes
    // sure no more digits follow.
    EXPECT_NE(std::string::npos, text.find(R"("ratio":0.1,)")) << text;  // shortest form of the float
    EXPECT_NE(std::string::npos, text.find(R"("quality":0,)")) << text;
    EXPECT_NE(std::string::npos, text.find(R"("rotation":[0.0,0.0,0.0,1.0])")) << text;  // x, y, z, w
}

TEST(JsonSerializerTest, UnknownKeysAreIgnoredAndMissingKeysKeepValues) {
    VersionConfig config{"old", "keep"};
    // The unknown key holds an array with an object inside, so the whole nested value has to be
    // passed over, not just a scalar.
    ASSERT_TRUE(JsonSerializer::FromJson(R"({"version": "new", "extra": [1, {"x": 2}]})", config));
    EXPECT_EQ("new", config.version);
    EXPECT_EQ("keep", config.abConfigMd5);

    Everything record;
    record.domains.wgatePortNumber = 80;
    ASSERT_TRUE(JsonSerializer::FromJson(R"({"domains": {"wgateDomainName": "h"}, "port": 3.0})", record));
    EXPECT_EQ(80, record.domains.wgatePortNumber);  // nested records are read in place
    EXPECT_EQ(3, record.port);                      // an integral double fits an integer field
}

TEST(JsonSerializerTest, NonFiniteFloatsRoundTrip) {
    Everything in;
    in.ratio = INFINITY;
    in.precise = NAN;
    Everything out;
    // Works only because the writer emits the words Infinity and NaN, which strict JSON lacks, and
    // the parser accepts them.
    ASSERT_TRUE(JsonSerializer::FromJson(JsonSerializer::ToJson(in), out));
    EXPECT_EQ(INFINITY, out.ratio);
    EXPECT_TRUE(std::isnan(out.precise));
}

struct MisfitCase {
    const char* json;
    const char* error;
};
// A message starts with the path to the value: field names and map keys joined by dots, list
// positions in brackets from 0. A "pos" of two numbers in the first list element thus gives
// "NamePositions[0].pos". A misfit of the root has no path. Types are not converted, so 1 is no
// boolean, and 1e300 is refused for a float, whose largest value is about 3.4e38.
const MisfitCase kMisfits[] = {
    {R"([1, 2])", "expected an object"},
    {R"({"text": 5})", "text: expected a string"},
    {R"({"port": 65536})", "port: integer out of range"},
    {R"({"port": -1})", "port: integer out of range"},
    {R"({"big": 1.5})", "big: expected an integer"},
    {R"({"ratio": 1e300})", "ratio: number out of range"},
    {R"({"enableRelease": 1})", "enableRelease: expected true or false"},
    {R"({"ids": [1, "2"]})", "ids[1]: expected an integer"},
    {R"({"weights": {"a": null}})", "weights.a: expected a number"},
    {R"({"domains": {"wgatePortNumber": "x"}})", "domains.wgatePortNumber: expected an integer"},
    {R"({"NamePositions": [{"pos": [1, 2]}]})", "NamePositions[0].pos: expected an array of 3 numbers"},
    {R"({"text": "a"} trailing)", "JSON parse error at offset"},
};

TEST(JsonSerializerTest, MisfitsFailNamingTheField) {
    for (const auto& c : kMisfits) {
        SCOPED_TRACE(c.json);
        Everything record;
        std::string error;
        EXPECT_FALSE(JsonSerializer::FromJson(c.json, record, &error));
        // Compares only the start of the message, because the parse error case goes on with an
        // offset and a reason that the table leaves out.
        EXPECT_EQ(0u, error.find(c.error)) << error;
    }
}

TEST(JsonSerializerTest, FailedReadLeavesTheRecordUntouched) {
    Everything record;
    record.text = "before";
    // The good "text" comes before the bad ids[1], so a reader that stored fields as it went would
    // already have changed the record when it failed.
    EXPECT_FALSE(JsonSerializer::FromJson(R"({"text": "changed", "ids": [1, "2"]})", record));
    EXPECT_EQ("before", record.text);
    EXPECT_TRUE(record.ids.empty());
}

// Text nested `depth` deep: arrays, or objects under the key "k", around a number.
std::string Nested(int depth, bool objects) {
    std::string text;
    // Each level costs one character for an array and five for an object; the offset computed in
    // the depth test relies on these widths. Depth 2 with objects gives {"k":{"k":1}}.
    for (int i = 0; i < depth; ++i) text += objects ? "{\"k\":" : "[";
    text += "1";
    for (int i = 0; i < depth; ++i) text += objects ? "}" : "]";
    return text;
}

struct DepthCase {
    int depth;
    bool objects;
    bool parses;
};
// Covers both sides of the bound for arrays and for objects. The depth of 200000 is there because
// a recursive walk that deep could exhaust the stack.
const DepthCase kDepthCases[] = {
    {json::kMaxDepth, false, true},     {json::kMaxDepth, true, true}, {json::kMaxDepth + 1, false, false},
    {json::kMaxDepth + 1, true, false}, {200000, false, false},        {200000, true, false},
};

// Deeper text is refused before anything can walk it recursively; text at the bound round-trips.
TEST(JsonSerializerTest, ParseRefusesNestingBeyondTheBoundAndWritesWhatItReads) {
    for (const auto& c : kDepthCases) {
        SCOPED_TRACE(testing::Message() << c.depth << (c.objects ? " objects" : " arrays"));
        const std::string text = Nested(c.depth, c.objects);
        rapidjson::Document document;
        std::string error;
        ASSERT_EQ(c.parses, json::Parse(text, document, &error)) << error;
        if (c.parses) {
            EXPECT_EQ(text, json::Stringify(document));
        } else {
            // The error points at the first bracket beyond the bound. With kMaxDepth levels before
            // it, that is index 512 for arrays and 512 * 5 = 2560 for objects.
            const size_t offset = static_cast<size_t>(json::kMaxDepth) * (c.objects ? 5 : 1);
            EXPECT_EQ(
                "JSON parse error at offset " + std::to_string(offset) + ": Nested deeper than 512 levels.",
                error);
        }
    }
    VersionConfig config;
    std::string error;
    // The field is a string, yet the expected error is about depth: parsing refuses the text
    // before the type of any field is looked at.
    EXPECT_FALSE(JsonSerializer::FromJson(R"({"version": )" + Nested(200000, false) + "}", config, &error));
    EXPECT_NE(std::string::npos, error.find("Nested deeper than 512 levels.")) << error;
}

// The writer gives the text RapidJSON's own recursive writer gives, and refuses (empty) a value built in code
// deeper than any text it could read back.
TEST(JsonSerializerTest, StringifyWritesAsTheRecursiveWriterUpToTheBound) {
    rapidjson::Document document;
    ASSERT_TRUE(
        json::Parse(R"({"a":[1,-2,4294967295,-9223372036854775808,18446744073709551615,0.5,-0.0,)"
                    R"(1e300,NaN,-Infinity,true,false,null,"t\u00e9\"\n",{},[]],"":{"b":{"c":[[]]}}})",
                    document, nullptr));
    rapidjson::StringBuffer buffer;
    // Without kWriteNanAndInfFlag, RapidJSON's writer fails at the NaN, and there would be no full
    // text to compare with.
    rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                      rapidjson::kWriteNanAndInfFlag>
        writer(buffer);
    document.Accept(writer);
    EXPECT_EQ(std::string(buffer.GetString(), buffer.GetSize()), json::Stringify(document));

    rapidjson::Document deep;
    json::Value* inner = &deep.SetArray();
    // Starts at 1 because the root array is already the first level, so the loop ends with exactly
    // kMaxDepth nested arrays and inner at the deepest.
    for (int i = 1; i < json::kMaxDepth; ++i) {
        inner->PushBack(json::Value(rapidjson::kArrayType), deep.GetAllocator());
        // The pointer is taken after the push, since PushBack may move the elements of the array
        // it grows. Each array gets a single element, so the pointer stays good while the next
        // level is added inside it.
        inner = &(*inner)[0];
    }
    // The "1" stands right after kMaxDepth opening brackets, so removing the character at that
    // index leaves the brackets alone.
    EXPECT_EQ(Nested(json::kMaxDepth, false).replace(json::kMaxDepth, 1, ""), json::Stringify(deep));
    // One level more than the bound, which turns the result from full text into an empty string.
    inner->PushBack(json::Value(rapidjson::kArrayType), deep.GetAllocator());
    EXPECT_EQ("", json::Stringify(deep));
}

}  // namespace
}  // namespace engine
