#include "engine/addressables/ResourceLocator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/addressables/RuntimeProperties.h"
#include "engine/content/Application.h"
#include "tools/testsupport/TempFolder.h"

namespace engine {
namespace {

LocationPtr MakeLocation(const std::string& id, const Type* type) {
    return std::make_shared<ResourceLocation>(id, id, "P", type);
}

TEST(ResourceLocationMapTest, RefusesEmptyAndRepeatedKeys) {
    ResourceLocationMap map("m");
    EXPECT_TRUE(map.Add("a", {MakeLocation("a", nullptr)}));
    EXPECT_FALSE(map.Add("a", {}));
    EXPECT_FALSE(map.Add(ResourceKey(), {}));
    // Keys of different kinds are different keys, even with equal values.
    EXPECT_TRUE(map.Add(ResourceKey::Int32(5), {}));
    EXPECT_TRUE(map.Add(ResourceKey::UInt32(5), {}));
    EXPECT_TRUE(map.Add(ResourceKey::UInt16(5), {}));
    EXPECT_TRUE(map.Add("5", {}));
    EXPECT_FALSE(map.Add(ResourceKey::Int32(5), {}));
    EXPECT_EQ(5u, map.Count());
    ASSERT_TRUE(map.Find(std::string_view("a")));
    EXPECT_EQ(1u, map.Find(ResourceKey("a"))->size());
    ASSERT_TRUE(map.Find(ResourceKey::Int32(5)));
    EXPECT_TRUE(map.Find(ResourceKey::Int32(5))->empty());  // held, with no locations
    EXPECT_FALSE(map.Find(ResourceKey::Int32(6)));
}

TEST(ResourceLocationMapTest, LocatesByResourceType) {
    ResourceLocationMap map("m");
    const LocationPtr text = MakeLocation("t", EngineTypes::TextAsset());
    const LocationPtr sprite = MakeLocation("s", EngineTypes::Sprite());
    ASSERT_TRUE(map.Add("k", {text, sprite}));
    struct Case {
        const Type* requested;
        std::vector<LocationPtr> expected;
    };
    const Case cases[] = {
        {nullptr, {text, sprite}},
        {EngineTypes::Object(), {text, sprite}},
        {EngineTypes::Asset(), {text, sprite}},
        {EngineTypes::Sprite(), {sprite}},
        {TypeRegistry::ArrayOf(EngineTypes::Sprite()), {sprite}},  // arrays and lists by element type
        {TypeRegistry::ListOf(EngineTypes::TextAsset()), {text}},
        {EngineTypes::Node(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested ? c.requested->FullName() : "null");
        std::vector<LocationPtr> found;
        EXPECT_EQ(!c.expected.empty(), map.Locate("k", c.requested, found));
        EXPECT_EQ(c.expected, found);
    }
    std::vector<LocationPtr> found;
    EXPECT_FALSE(map.Locate("other", nullptr, found));
}

TEST(ResourceLocationMapTest, KeysHaveTextForms) {
    EXPECT_EQ("hero", ResourceKey("hero").ToString());
    EXPECT_EQ("-7", ResourceKey::Int32(-7).ToString());
    EXPECT_EQ("4294967295", ResourceKey::UInt32(4294967295u).ToString());
    EXPECT_EQ("000000000000000a000000000000000b", ResourceKey::FromHash({10, 11}).ToString());
    EXPECT_EQ(-7, ResourceKey::Int32(-7).HashCode());
    EXPECT_EQ(-1, ResourceKey::UInt32(4294967295u).HashCode());
    EXPECT_EQ(1099313834, ResourceKey("abc").HashCode());
    EXPECT_TRUE(ResourceKey().IsEmpty());
    EXPECT_TRUE(ResourceKey::FromCustom(nullptr).IsEmpty());
}

TEST(RuntimePropertiesTest, ExpandsNamesInBraces) {
    testsupport::TempFolder folder;
    Application::Configure(folder.Path() / "pkg", folder.Path() / "data", {});
    const std::string data = Application::PersistentDataPath();
    const std::string streaming = Application::StreamingAssetsPath();
    RuntimeProperties::SetPropertyValue("cdn", "http://host");
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"{persistentDataPath}/assetbundles/a.bundle", data + "/assetbundles/a.bundle"},
        {"{streamingAssetsPath}/b", streaming + "/b"},
        {"{cdn}/{cdn}", "http://host/http://host"},
        {"{unknown}/x", "{unknown}/x"},
        {"a{cdn", "a{cdn"},
        {"{}", "{}"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, RuntimeProperties::EvaluateString(c.text));
    }
    RuntimeProperties::SetPropertyValue("persistentDataPath", "{persistentDataPath}");  // set values win
    EXPECT_EQ("{persistentDataPath}/x", RuntimeProperties::EvaluateString("{persistentDataPath}/x"));
    RuntimeProperties::ClearCachedPropertyValues();
    EXPECT_EQ(data + "/x", RuntimeProperties::EvaluateString("{persistentDataPath}/x"));
    EXPECT_FALSE(RuntimeProperties::GetPropertyValue("cdn"));
}

}  // namespace
}  // namespace engine
