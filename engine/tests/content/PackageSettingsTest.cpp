/*
 * Checks PackageSettings, which holds a JSON object and hands out typed values by key. A table
 * pairs small JSON texts with reader functions that share one signature, and a single loop runs
 * them all. The rules it fixes are that a good value is taken, a missing key succeeds and keeps
 * the caller's value, and a misfit fails, keeps the value and names the key without echoing what
 * was found. The other tests cover which texts are accepted as settings and how Overlay merges a
 * second object into the first.
 */
#include "engine/content/PackageSettings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace engine {
namespace {

// The length test is needed as well, because an empty text also has no character outside the
// digits.
bool IsEightDigits(std::string_view text) {
    return text.size() == 8 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Each reader reads key "k" (or "sec.k") into a value that starts as "kept" (-1, false, 0.5, {"kept"}) and
// shows what it holds afterwards.
using Reader = bool (*)(const PackageSettings& settings, std::string& shown, std::string* error);

bool ReadText(const PackageSettings& s, std::string& shown, std::string* error) {
    shown = "kept";
    return s.ReadString("k", shown, error);
}
bool ReadDigits(const PackageSettings& s, std::string& shown, std::string* error) {
    shown = "kept";
    // The rule pairs the words for the refusal with the check itself. A number given for the key
    // is refused in the same words as a text that breaks the rule.
    return s.ReadString("k", shown, {"8 ASCII digits", &IsEightDigits}, error);
}
bool ReadPort(const PackageSettings& s, std::string& shown, std::string* error) {
    int port = -1;
    const bool ok = s.ReadInt("k", port, 1, 65535, error);
    // Filled in whether or not the read succeeded, so that a refused read which still changed the
    // value would show.
    shown = std::to_string(port);
    return ok;
}
bool ReadAnyInt(const PackageSettings& s, std::string& shown, std::string* error) {
    int value = -1;
    // With no bounds given, int itself is the limit: 4294967296 is 2^32 and must be refused, not
    // wrapped to 0.
    const bool ok = s.ReadInt("k", value, error);
    shown = std::to_string(value);
    return ok;
}
bool ReadFlag(const PackageSettings& s, std::string& shown, std::string* error) {
    bool flag = false;
    const bool ok = s.ReadBool("k", flag, error);
    shown = flag ? "true" : "false";
    return ok;
}
bool ReadRatio(const PackageSettings& s, std::string& shown, std::string* error) {
    double ratio = 0.5;
    const bool ok = s.ReadNumber("k", ratio, error);
    // A stream prints 0.25 and 3 as the table writes them, where std::to_string would give
    // 0.250000 and 3.000000.
    std::ostringstream text;
    text << ratio;
    shown = text.str();
    return ok;
}
bool ReadHosts(const PackageSettings& s, std::string& shown, std::string* error) {
    std::vector<std::string> hosts{"kept"};
    const bool ok = s.ReadStringList("k", hosts, error);
    // Emptied first because the loop puts a comma only before a host that follows other text. An
    // empty list therefore shows as "", which differs from the "kept" of a missing key.
    shown.clear();
    for (const std::string& host : hosts) shown += (shown.empty() ? "" : ",") + host;
    return ok;
}
bool ReadNested(const PackageSettings& s, std::string& shown, std::string* error) {
    int value = -1;
    SettingsObject section;
    // The inner read runs only if the section was read. A missing "sec" still counts as success
    // and leaves the section empty, so "k" is then missing too and -1 stays. Refusals from the
    // section name the full path "sec.k".
    const bool ok = s.ReadObject("sec", section, error) && section.ReadInt("k", value, 0, 100, error);
    shown = std::to_string(value);
    return ok;
}

struct ReadCase {
    const char* what;
    const char* json;
    Reader read;
    const char* shown;  // the value afterwards
    const char* must;   // nullptr: accepted; else the refusal's "must be" part
    const char* named;  // the key the refusal names
    // Must not occur in the expected "must be" words, or the check for an echo fails on a correct
    // message: 0 works against "from 1 to 65535", while 5 would not.
    const char* value;  // what the refusal must not hold
};

// Values are not converted: 8443 in quotes is no integer and "yes" is no boolean. A whole number
// does pass as a number. One bad element refuses the whole list, so "a.test" is not taken from the
// list that also holds 4242, and the refusal names the key, not the element. Infinity gets through
// the parser but is refused as a number.
const ReadCase kReadCases[] = {
    {"text", R"({"k": "s3cr3t-text"})", ReadText, "s3cr3t-text", nullptr, "", ""},
    {"text missing", R"({"other": "x"})", ReadText, "kept", nullptr, "", ""},
    {"text given a number", R"({"k": 7331})", ReadText, "kept", "a text", "k", "7331"},
    {"text given an object", R"({"k": {"pw": "s3cr3t"}})", ReadText, "kept", "a text", "k", "s3cr3t"},
    {"ruled text", R"({"k": "12345678"})", ReadDigits, "12345678", nullptr, "", ""},
    {"ruled text broken", R"({"k": "1234s3cr"})", ReadDigits, "kept", "8 ASCII digits", "k", "1234s3cr"},
    {"ruled text given a number", R"({"k": 12345678})", ReadDigits, "kept", "8 ASCII digits", "k",
     "12345678"},
    {"ruled text missing", "{}", ReadDigits, "kept", nullptr, "", ""},
    {"integer", R"({"k": 8443})", ReadPort, "8443", nullptr, "", ""},
    {"integer at the top", R"({"k": 65535})", ReadPort, "65535", nullptr, "", ""},
    {"integer missing", "{}", ReadPort, "-1", nullptr, "", ""},
    {"integer given a text", R"({"k": "8443"})", ReadPort, "-1", "a whole number from 1 to 65535", "k",
     "8443"},
    {"integer above", R"({"k": 70001})", ReadPort, "-1", "a whole number from 1 to 65535", "k", "70001"},
    {"integer below", R"({"k": 0})", ReadPort, "-1", "a whole number from 1 to 65535", "k", "0"},
    {"integer with a fraction", R"({"k": 2.5})", ReadPort, "-1", "a whole number from 1 to 65535", "k",
     "2.5"},
    {"integer past 32 bits", R"({"k": 4294967296})", ReadAnyInt, "-1", "a whole number", "k", "4294967296"},
    {"integer unbounded", R"({"k": -40})", ReadAnyInt, "-40", nullptr, "", ""},
    {"boolean", R"({"k": true})", ReadFlag, "true", nullptr, "", ""},
    {"boolean missing", "{}", ReadFlag, "false", nullptr, "", ""},
    {"boolean given a text", R"({"k": "yes"})", ReadFlag, "false", "true or false", "k", "yes"},
    {"boolean given a number", R"({"k": 1})", ReadFlag, "false", "true or false", "k", "1"},
    {"number", R"({"k": 0.25})", ReadRatio, "0.25", nullptr, "", ""},
    {"number that is whole", R"({"k": 3})", ReadRatio, "3", nullptr, "", ""},
    {"number missing", "{}", ReadRatio, "0.5", nullptr, "", ""},
    {"number given a text", R"({"k": "0.75"})", ReadRatio, "0.5", "a number", "k", "0.75"},
    {"number not finite", R"({"k": Infinity})", ReadRatio, "0.5", "a number", "k", "Infinity"},
    {"text list", R"({"k": ["a.test", "b.test"]})", ReadHosts, "a.test,b.test", nullptr, "", ""},
    {"text list empty", R"({"k": []})", ReadHosts, "", nullptr, "", ""},
    {"text list missing", "{}", ReadHosts, "kept", nullptr, "", ""},
    {"text list given a text", R"({"k": "a.test"})", ReadHosts, "kept", "a list of texts", "k", "a.test"},
    {"text list with a number", R"({"k": ["a.test", 4242]})", ReadHosts, "kept", "a list of texts", "k",
     "4242"},
    {"nested", R"({"sec": {"k": 7}})", ReadNested, "7", nullptr, "", ""},
    {"nested missing", R"({"sec": {}})", ReadNested, "-1", nullptr, "", ""},
    {"nested section missing", "{}", ReadNested, "-1", nullptr, "", ""},
    {"nested out of range", R"({"sec": {"k": 9001}})", ReadNested, "-1", "a whole number from 0 to 100",
     "sec.k", "9001"},
    {"section not an object", R"({"sec": "s3cr3t"})", ReadNested, "-1", "an object", "sec", "s3cr3t"},
};

TEST(PackageSettingsTest, TypedReadsTakeGoodValuesKeepOnMissingAndRefuseNamingTheKeyOnly) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const auto settings = PackageSettings::FromJson(c.json, &error);
        ASSERT_TRUE(settings) << error;
        std::string shown;
        // A marker that shows whether an accepted read leaves the error text alone.
        error = "untouched";
        const bool ok = c.read(*settings, shown, &error);
        EXPECT_EQ(c.must == nullptr, ok);
        EXPECT_EQ(c.shown, shown);
        if (c.must == nullptr) {
            EXPECT_EQ("untouched", error);
            continue;
        }
        // The whole sentence is compared, for example: Setting "sec.k" must be a whole number from
        // 0 to 100.
        EXPECT_EQ("Setting \"" + std::string(c.named) + "\" must be " + c.must + ".", error);
        // Searches only behind the key, so that a key which happens to contain the value would not
        // count as an echo.
        const std::string rest = error.substr(error.find(" must be "));
        EXPECT_EQ(std::string::npos, rest.find(c.value)) << "the value is echoed: " << error;
    }
}

TEST(PackageSettingsTest, OnlyAJsonObjectMakesSettingsAndTheRefusalHoldsNoneOfTheText) {
    // Broken text, valid JSON of another type, an unclosed object and an empty text all get one
    // fixed sentence. It carries no parse detail, so nothing of the input can reach it.
    for (const char* text : {"not json s3cr3t", R"(["s3cr3t"])", R"("s3cr3t")", R"({"k": "s3cr3t")", ""}) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(PackageSettings::FromJson(text, &error));
        EXPECT_EQ("the settings are not a JSON object", error);
    }
    EXPECT_EQ("{}", PackageSettings{}.Json());
    std::string shown;
    // Settings built without any text act as an empty object, so the key is missing and the read
    // succeeds. A null error pointer is accepted here.
    EXPECT_TRUE(ReadText(PackageSettings{}, shown, nullptr));
    EXPECT_EQ("kept", shown);
}

TEST(PackageSettingsTest, OverlayReplacesKeysMergesObjectsAndLeavesEarlierCopiesAlone) {
    std::string error;
    auto settings =
        PackageSettings::FromJson(R"({"a": 1, "b": "kept", "sec": {"x": 1, "y": 2}, "list": [1]})", &error);
    ASSERT_TRUE(settings) << error;
    // Kept beside the JSON, not in it: it does not appear in Json(), and the overlay must leave it
    // as it is.
    settings->identifier = "net.qv.test";
    // Taken before the overlay to show that a copy does not see later changes, even inside the
    // nested "sec".
    const PackageSettings before = *settings;

    // Only objects on both sides merge: "sec" keeps x, takes the new y and gains z. Anything else
    // is replaced even when the type changes, so the list becomes an object and the number a text.
    // Replaced keys keep their position and the new "c" goes to the end, which the exact text
    // below depends on.
    ASSERT_TRUE(
        settings->Overlay(R"({"a": "two", "sec": {"y": 3, "z": 4}, "list": {"n": 1}, "c": true})", &error))
        << error;
    EXPECT_EQ(R"({"a":"two","b":"kept","sec":{"x":1,"y":3,"z":4},"list":{"n":1},"c":true})",
              settings->Json());
    EXPECT_EQ("net.qv.test", settings->identifier);
    EXPECT_EQ(R"({"a":1,"b":"kept","sec":{"x":1,"y":2},"list":[1]})", before.Json());

    // A refused overlay must change nothing, whether the text is broken or is valid JSON of
    // another type; the comparison after the loop checks this for all three.
    for (const char* bad : {"[1]", "{", "7"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(settings->Overlay(bad, &error));
        EXPECT_EQ("the settings are not a JSON object", error);
    }
    EXPECT_EQ(R"({"a":"two","b":"kept","sec":{"x":1,"y":3,"z":4},"list":{"n":1},"c":true})",
              settings->Json());
}

}  // namespace
}  // namespace engine
