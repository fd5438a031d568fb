/*
 * Tests the map from resource keys to lists of locations: adding keys singly or in bulk, finding
 * them again, filtering by resource type, and the text and hash forms of the keys. A last test
 * covers the expansion of run-time properties in braces, which is separate from the map. The map
 * tests build their own maps and share nothing, while the property test works on static values and
 * clears them before it ends.
 */
#include "engine/addressables/ResourceLocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/addressables/RuntimeProperties.h"
#include "engine/content/Application.h"
#include "tools/testsupport/TempFolder.h"

namespace engine {
namespace {

// The id serves as both the primary key and the internal id, since these tests tell locations
// apart by pointer and, for Locate, by type.
LocationPtr MakeLocation(const std::string& id, const Type* type) {
    return std::make_shared<ResourceLocation>(id, id, "P", type);
}

// A refused key returns false and leaves the map as it was. The count of 5 is made up of "a", the
// number 5 in three integer kinds, and the text "5"; the three refused calls add nothing to it.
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
    // Find gives no result at all for an absent key, in contrast to the empty list of a key that
    // is held without locations.
    EXPECT_FALSE(map.Find(ResourceKey::Int32(6)));
}

TEST(ResourceLocationMapTest, ManyKeysOneByOneOrAllAtOnceAreAllFound) {
    // Texts and integers of every width, enough for the index to grow many times over; integers whose
    // values crowd together, as synthetic keys do.
    constexpr int kPerKind = 3000;
    // Cycles through four kinds of key, with i / 4 as the running value: 4 gives the text for
    // item_1, 5 gives Int32(1), 6 gives UInt32(65536) and 7 gives UInt16(1). Shifting by 16 leaves
    // the low half of every UInt32 key zero, which crowds an index that looks only at low bits.
    // The same i always gives an equal key, so the checks can build the keys again.
    auto keyAt = [](int i) {
        switch (i % 4) {
            case 0:
                return ResourceKey("assets/art/icons/item_" + std::to_string(i / 4) + ".png");
            case 1:
                return ResourceKey::Int32(i / 4);
            case 2:
                return ResourceKey::UInt32(static_cast<uint32_t>(i / 4) << 16);
            default:
                return ResourceKey::UInt16(static_cast<uint16_t>(i / 4));
        }
    };
    const int count = 4 * kPerKind;
    std::vector<LocationPtr> all;
    for (int i = 0; i < count; ++i) all.push_back(MakeLocation(std::to_string(i), nullptr));
    auto listOf = [&](int i) {
        return std::span<const LocationPtr>(all.data() + i, static_cast<size_t>(i % 3));
    };

    ResourceLocationMap oneByOne("m");
    for (int i = 0; i < count; ++i) ASSERT_TRUE(oneByOne.Add(keyAt(i), listOf(i))) << i;
    ResourceLocationMap atOnce("m", 100);
    std::vector<ResourceKey> keys;
    std::vector<uint32_t> counts;
    std::vector<LocationPtr> lists;
    // AddAll takes the locations of the whole batch in one flat vector, and counts says how many
    // of them belong to each key in turn. The three vectors must therefore be filled in the same
    // key order.
    for (int i = 0; i < count; ++i) {
        keys.push_back(keyAt(i));
        counts.push_back(static_cast<uint32_t>(listOf(i).size()));
        lists.insert(lists.end(), listOf(i).begin(), listOf(i).end());
    }
    // The return value is the number of keys added, so equality with the batch size means that
    // none was refused.
    ASSERT_EQ(keys.size(), atOnce.AddAll(keys, counts, std::move(lists)));

    // Both ways of adding must give maps that cannot be told apart, so the same checks run on
    // each.
    for (const ResourceLocationMap* map : {&oneByOne, &atOnce}) {
        ASSERT_EQ(static_cast<size_t>(count), map->Count());
        const std::vector<ResourceKey> inOrder = map->Keys();
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(keyAt(i), inOrder[static_cast<size_t>(i)]) << "in the order added";
            const auto found = map->Find(keyAt(i));
            ASSERT_TRUE(found);
            EXPECT_TRUE(std::equal(found->begin(), found->end(), listOf(i).begin(), listOf(i).end()));
        }
        // Text keys are case-sensitive: the same path ending in .PNG is not held.
        EXPECT_TRUE(map->Find(std::string_view("assets/art/icons/item_0.png")));
        EXPECT_FALSE(map->Find(std::string_view("assets/art/icons/item_0.PNG")));
        // The Int32 values run from 0 to 2999, so 3000 is the first one absent. UInt32(1) is
        // absent because those keys are multiples of 65536, although 1 is held as an Int32 and as
        // a UInt16.
        EXPECT_FALSE(map->Find(ResourceKey::Int32(kPerKind)));
        EXPECT_FALSE(map->Find(ResourceKey::UInt32(1)));
    }

    // All at once stops at the first key held already or empty, and keeps what came before it.
    struct Case {
        const char* what;
        std::vector<ResourceKey> keys;
        size_t stop;
    };
    // Stop is both the index of the refused key and the number of keys added before it. In the
    // first case keyAt(5) is Int32(1), which the map holds already, so "x" goes in, the batch
    // stops at index 1, and "y" behind it is never reached.
    const Case cases[] = {
        {"held before", {ResourceKey("x"), keyAt(5), ResourceKey("y")}, 1},
        {"twice in the batch", {ResourceKey("x"), ResourceKey::Int32(-1), ResourceKey::Int32(-1)}, 2},
        {"empty", {ResourceKey("x"), ResourceKey()}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResourceLocationMap map("m");
        ASSERT_TRUE(map.Add(keyAt(5), {}));
        std::vector<ResourceKey> batch = c.keys;
        // One location for each key, so key number n of the batch belongs to location n, and "x"
        // must end up with all[0].
        const std::vector<uint32_t> ones(batch.size(), 1);
        std::vector<LocationPtr> locations(all.begin(), all.begin() + static_cast<long>(batch.size()));
        EXPECT_EQ(c.stop, map.AddAll(batch, ones, std::move(locations)));
        // The 1 is the key added before the batch.
        EXPECT_EQ(1 + c.stop, map.Count());
        ASSERT_TRUE(map.Find(ResourceKey("x")));
        EXPECT_EQ(all[0], map.Find(ResourceKey("x"))->front());
        EXPECT_FALSE(map.Find(ResourceKey("y")));
    }
}

// A requested type matches locations of that type or of a type derived from it, and null matches
// whatever is there. Locate returns true only if it found a location, so a key that is held but
// has no match, as with Node, gives false just like an unknown key.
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

// A hash prints as two halves of 16 hexadecimal digits, so {10, 11} ends its halves in a and b.
// Integer keys hash to their own value as a signed 32-bit number, which turns 4294967295 into -1.
// The code for "abc" is pinned to an exact number, so a change of the text hash fails here.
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
    // The two built-in paths come from this configuration, so it must run before they are read and
    // expanded below.
    Application::Configure(folder.Path() / "pkg", folder.Path() / "data", {});
    const std::string data = Application::PersistentDataPath();
    const std::string streaming = Application::StreamingAssetsPath();
    RuntimeProperties::SetPropertyValue("cdn", "http://host");
    struct Case {
        std::string text;
        std::string expected;
    };
    // What cannot be expanded stays in the text unchanged, braces included: an unknown name, a
    // brace that is never closed, and an empty name. A name that occurs twice is replaced in both
    // places.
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
    // The value contains its own name, so the result also shows that inserted text is not expanded
    // again; repeating until no name was left would never end.
    RuntimeProperties::SetPropertyValue("persistentDataPath", "{persistentDataPath}");  // set values win
    EXPECT_EQ("{persistentDataPath}/x", RuntimeProperties::EvaluateString("{persistentDataPath}/x"));
    // Clearing drops the set values only: persistentDataPath goes back to the configured path,
    // while cdn, which has nothing behind it, is gone.
    RuntimeProperties::ClearCachedPropertyValues();
    EXPECT_EQ(data + "/x", RuntimeProperties::EvaluateString("{persistentDataPath}/x"));
    EXPECT_FALSE(RuntimeProperties::GetPropertyValue("cdn"));
}

}  // namespace
}  // namespace engine
