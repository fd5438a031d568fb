/*
 * Checks the binary catalog format from both ends: what the writer makes of catalog entries, and
 * how the reader turns bytes into a location map or refuses them. Valid catalogs go through Entry,
 * Write, Read and At, while faulty ones are put together section by section with RawCatalog, which
 * can express what the writer would not produce. The writer reports trouble by throwing before it
 * has written anything; the reader returns no map and sets an error text. The remaining tests look
 * at the locations themselves: their dependencies, their hashes and how long they keep the catalog
 * they came from alive.
 */
#include "assets/assetstools/CustomCatalogSerializer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/assetstools/BinaryExtension.h"
#include "engine/addressables/RuntimeProperties.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "frame/tests/root/AllocationProbe.h"

namespace QV::Asset {
namespace {

using engine::CatalogEntry;
using engine::LocationPtr;
using engine::ResourceKey;
using Serializer = CustomCatalogSerializer;

// Two lower-case digits for each byte with blanks between, so that a mismatch in a byte-for-byte
// test can be read.
std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    // Unsigned, because a plain char above 0x7f may be negative and the shift would then give an
    // index outside the digit table.
    for (unsigned char c : bytes) {
        if (!text.empty()) text += ' ';
        text += kDigits[c >> 4];
        text += kDigits[c & 0xF];
    }
    return text;
}

// A key type whose keys come from JSON objects: {"tag": "..."}.
class TagKey : public engine::CustomKey {
  public:
    explicit TagKey(std::string tag) : tag_(std::move(tag)) {}
    // Registers the key type on the first call and returns the same type afterwards. Writing a key
    // gets here through KeyType, but a test that only reads such keys has to call this first, or
    // the reader finds no factory for them.
    static const engine::Type* Type() {
        static const engine::Type* type = engine::TypeRegistry::Register(
            "CatalogTest", "CatalogTest.Tag", nullptr,
            [](std::string_view json, std::string* error) -> std::shared_ptr<const engine::CustomKey> {
                constexpr std::string_view kHead = R"({"tag":")";
                if (!json.starts_with(kHead) || !json.ends_with("\"}")) {
                    *error = "not a tag";
                    return nullptr;
                }
                // Cuts out the text between the head and the closing two characters. For
                // {"tag":"boss"}, 14 characters long, that is 14 - 8 - 2 = 4 characters from
                // position 8: boss.
                return std::make_shared<TagKey>(
                    std::string(json.substr(kHead.size(), json.size() - kHead.size() - 2)));
            });
        return type;
    }
    const engine::Type* KeyType() const override { return Type(); }
    std::string ToJson() const override { return R"({"tag":")" + tag_ + "\"}"; }
    std::string ToString() const override { return "tag:" + tag_; }
    // Compares the texts, which carry the tag whole, so two keys are equal exactly when their
    // texts are.
    bool Equals(const engine::CustomKey& other) const override { return other.ToString() == ToString(); }
    // The length is a weak hash but a valid one: equal tags have equal lengths, and different tags
    // of the same length are told apart by Equals.
    int32_t HashCode() const override { return static_cast<int32_t>(tag_.size()); }

  private:
    std::string tag_;
};

// Builds an entry from its parts. The resource type defaults to the general asset type, so a test
// names one only when the type matters; passing null makes an entry without a type.
CatalogEntry Entry(std::string id, std::string provider, std::vector<ResourceKey> keys,
                   std::vector<ResourceKey> dependencies = {},
                   const engine::Type* type = engine::EngineTypes::Asset()) {
    CatalogEntry entry;
    entry.internalId = std::move(id);
    entry.providerId = std::move(provider);
    entry.keys = std::move(keys);
    entry.dependencies = std::move(dependencies);
    entry.resourceType = type;
    return entry;
}

// Takes the entries by non-const reference because the writer changes them: it can replace
// dependencies and add keys. A test can look at the entries afterwards to see what was done.
std::string Write(std::vector<CatalogEntry>& entries) {
    BinaryWriter writer;
    Serializer::CustomSerializeToStream(entries, writer);
    return writer.TakeBytes();
}

// The result is empty when the reader refuses the bytes. A caller that does not care why can leave
// the error out; the reader still gets a string to write it to.
std::shared_ptr<engine::ResourceLocationMap> Read(const std::string& bytes, std::string* error = nullptr) {
    BinaryReader reader(bytes);
    std::string ignored;
    return Serializer::CustomDeserializeStream(reader, error != nullptr ? error : &ignored);
}

std::vector<std::string> Ids(const std::vector<LocationPtr>& locations) {
    std::vector<std::string> ids;
    for (const LocationPtr& location : locations) ids.push_back(location->InternalId());
    return ids;
}

// A missing key is recorded as a failure and gives an empty vector. Callers that go on with at(0)
// then get an exception, which ends that test, instead of reading past the end.
std::vector<LocationPtr> At(const engine::ResourceLocationMap& map, const ResourceKey& key) {
    const auto locations = map.Find(key);
    EXPECT_TRUE(locations) << key.ToString();
    return locations ? std::vector<LocationPtr>(locations->begin(), locations->end())
                     : std::vector<LocationPtr>();
}

// Keeps the console quiet during a test and clears the cached property values afterwards, so that
// a path placeholder set by one test cannot change the ids another one reads.
class CustomCatalogSerializerTest : public testing::Test {
  protected:
    void SetUp() override { engine::Log::SetConsoleEnabled(false); }
    void TearDown() override {
        engine::RuntimeProperties::ClearCachedPropertyValues();
        engine::Log::SetConsoleEnabled(true);
    }
};

// Pins the whole format with one entry that needs one of everything: a provider, a type, an id, a
// key, a location and a key list, plus two prefixes, "m" from the id and "k" from the key. A
// change to any field's width or order shows up here, even if writer and reader were changed
// together and still agreed.
TEST_F(CustomCatalogSerializerTest, WritesTheSmallestCatalogByteForByte) {
    const engine::Type* f = engine::TypeRegistry::Register("E", "F");
    std::vector<CatalogEntry> entries = {Entry("m/n.bundle", "Q", {"k_1"}, {}, f)};
    const std::string bytes = Write(entries);
    EXPECT_EQ(
        "02 00 00 00 01 6d 01 6b 01 00 00 00 01 51 01 00 00 00 01 45 01 46 01 00 00 00 00 00 00 00 09 2f 6e "
        "2e 62 75 "
        "6e 64 6c 65 01 00 00 00 01 01 00 00 00 02 5f 31 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
        "01 00 "
        "00 00 00 00",
        Hex(bytes));
    ASSERT_EQ(75u, bytes.size());

    const auto map = Read(bytes);
    ASSERT_TRUE(map);
    // The locator id is not part of the format, so a catalog that was read has an empty one.
    EXPECT_EQ("", map->LocatorId());
    ASSERT_EQ(1u, map->Count());
    const std::vector<LocationPtr> locations = At(*map, "k_1");
    ASSERT_EQ(1u, locations.size());
    const engine::IResourceLocation& location = *locations[0];
    EXPECT_EQ("m/n.bundle", location.InternalId());
    EXPECT_EQ("m/n.bundle", location.ToString());
    EXPECT_EQ("Q", location.ProviderId());
    EXPECT_EQ("k_1", location.PrimaryKey());
    EXPECT_EQ(f, location.ResourceType());
    EXPECT_FALSE(location.HasDependencies());
    EXPECT_TRUE(location.Dependencies().empty());
    EXPECT_EQ(0, location.DependencyHashCode());
    EXPECT_EQ(nullptr, location.Data());
}

// An empty catalog is six four-byte counts: prefixes, providers, types, internal ids, keys and
// locations. The key lists have no count of their own, since there is one for each key. One byte
// less cuts the last count short and is refused.
TEST_F(CustomCatalogSerializerTest, SixZeroCountsReadAsAnEmptyMap) {
    const auto map = Read(std::string(24, '\0'));
    ASSERT_TRUE(map);
    EXPECT_EQ(0u, map->Count());
    EXPECT_EQ("", map->LocatorId());
    EXPECT_FALSE(Read(std::string(23, '\0')));
    EXPECT_TRUE(Read(std::string(24, '\0') + "trailing bytes are ignored"));
}

// Shared beginnings are stored once in a prefix table. The id "a/b/c.bundle" is cut at its last
// slash into "a/b" and "/c.bundle"; the key "hero_icon/01" has an underscore, which wins for keys,
// and becomes "hero" and "_icon/01". The separator stays with the remainder, so joining the two
// parts restores the text.
TEST_F(CustomCatalogSerializerTest, SplitsIdsAtSlashesFirstAndKeysAtUnderscoresFirst) {
    std::vector<CatalogEntry> entries = {
        Entry("a/b/c.bundle", "P", {"hero_icon/01"}),
        Entry("/x_y", "P", {"ui/icons"}),  // the only slash is the first character: underscore rule
        Entry("plain", "P", {"_x"}),       // neither rule applies
        Entry("a/b/c.bundle", "P", {"k2"}),
    };
    const std::string bytes = Write(entries);
    // Reads the sections one by one in the order they are stored. Each read must use up exactly
    // its own section, or the following ones start at the wrong byte.
    BinaryReader reader(bytes);
    std::vector<std::string> prefixes, providers, ids;
    std::vector<const engine::Type*> types;
    std::string error;
    ASSERT_TRUE(BinaryExtension::ReadArray(reader, nullptr, prefixes, &error));
    // Internal ids' prefixes first, then the ones new with keys.
    EXPECT_EQ((std::vector<std::string>{"a/b", "/x", "hero", "ui"}), prefixes);
    ASSERT_TRUE(BinaryExtension::ReadArray(reader, nullptr, providers, &error));
    ASSERT_TRUE(BinaryExtension::ReadTypeArray(reader, types, &error));
    int32_t idCount = 0;
    ASSERT_TRUE(reader.ReadInt32(idCount));
    ASSERT_EQ(3, idCount);  // equal ids share an entry
    // Pairs of prefix index and remainder; -1 means that the text has no prefix and is stored
    // whole.
    const std::pair<int32_t, std::string> expectedIds[] = {{0, "/c.bundle"}, {1, "_y"}, {-1, "plain"}};
    for (const auto& [index, remainder] : expectedIds) {
        int32_t prefix = 0;
        std::string text;
        ASSERT_TRUE(reader.ReadInt32(prefix) && reader.ReadString(text));
        EXPECT_EQ(index, prefix);
        EXPECT_EQ(remainder, text);
    }
    const std::pair<int32_t, std::string> expectedKeys[] = {
        {2, "_icon/01"}, {3, "/icons"}, {-1, "_x"}, {-1, "k2"}};
    int32_t keyCount = 0;
    ASSERT_TRUE(reader.ReadInt32(keyCount));
    ASSERT_EQ(4, keyCount);
    for (const auto& [index, remainder] : expectedKeys) {
        // A key starts with a byte that says whether it is text. An internal id, read above, has
        // no such byte.
        uint8_t isString = 0;
        int32_t prefix = 0;
        std::string text;
        ASSERT_TRUE(reader.ReadByte(isString) && reader.ReadInt32(prefix) && reader.ReadString(text));
        EXPECT_EQ(1, isString);
        EXPECT_EQ(index, prefix);
        EXPECT_EQ(remainder, text);
    }

    const auto map = Read(bytes);
    ASSERT_TRUE(map);
    EXPECT_EQ(std::vector<std::string>{"a/b/c.bundle"}, Ids(At(*map, "hero_icon/01")));
    EXPECT_EQ(std::vector<std::string>{"a/b/c.bundle"}, Ids(At(*map, "k2")));  // two records, one id
    EXPECT_EQ(std::vector<std::string>{"/x_y"}, Ids(At(*map, "ui/icons")));
    EXPECT_EQ(std::vector<std::string>{"plain"}, Ids(At(*map, "_x")));
}

// Pins the hash values because they are stored in catalogs as dependency hashes. A list is hashed
// as h * 31 + hash(key) starting from 0, and an Int32 key hashes to its own value: (0 * 31 + 1) *
// 31 + 2 = 33. An empty list gives 0.
TEST_F(CustomCatalogSerializerTest, HashesMatchTheRuntime) {
    EXPECT_EQ(-1930065904, ResourceKey("hero_icon/01").HashCode());
    EXPECT_EQ(1099313834, ResourceKey("abc").HashCode());
    EXPECT_EQ(33, Serializer::GetHashCodeForEnumerable({ResourceKey::Int32(1), ResourceKey::Int32(2)}));
    EXPECT_EQ(0, Serializer::GetHashCodeForEnumerable({}));
}

// A location can point at just one dependency key. For an entry with several, the writer makes an
// Int32 key from their combined hash, points the entry at it and adds it to each entry that
// carries one of the dependencies. Looking the new key up then finds them all.
TEST_F(CustomCatalogSerializerTest, SeveralDependenciesCollapseIntoOneSyntheticKey) {
    // The product and sum are taken in 32 bits and wrap round, which is why the value is negative.
    constexpr int32_t kHash = -1500685096;  // hash("fx") * 31 + hash("ui")
    std::vector<CatalogEntry> entries = {
        Entry("hero", "P", {"hero"}, {"fx", "ui"}), Entry("fx.bundle", "B", {"fx"}),
        Entry("ui.bundle", "B", {"ui"}),
        Entry("villain", "P", {"villain"}, {"fx", "ui", "fx"}),  // the same set: the same key
    };
    const std::string bytes = Write(entries);
    // The writer changes its input.
    EXPECT_EQ(std::vector<ResourceKey>{ResourceKey::Int32(kHash)}, entries[0].dependencies);
    EXPECT_EQ(std::vector<ResourceKey>{ResourceKey::Int32(kHash)}, entries[3].dependencies);
    EXPECT_EQ((std::vector<ResourceKey>{"fx", ResourceKey::Int32(kHash)}), entries[1].keys);
    EXPECT_EQ((std::vector<ResourceKey>{"ui", ResourceKey::Int32(kHash)}), entries[2].keys);

    const auto map = Read(bytes);
    ASSERT_TRUE(map);
    // hero, villain, fx, ui and the synthetic key. Both entries with the same set share that last
    // one.
    EXPECT_EQ(5u, map->Count());
    EXPECT_EQ((std::vector<std::string>{"fx.bundle", "ui.bundle"}), Ids(At(*map, ResourceKey::Int32(kHash))));
    for (const char* key : {"hero", "villain"}) {
        SCOPED_TRACE(key);
        // The cast to the concrete type is there for DependencyKey. The raw pointer stays valid
        // although At returned a temporary vector, because the map still holds the location.
        const auto* hero = dynamic_cast<const Serializer::CompactLocation*>(At(*map, key).at(0).get());
        ASSERT_NE(nullptr, hero);
        EXPECT_EQ(kHash, hero->DependencyHashCode());
        EXPECT_EQ(ResourceKey::Int32(kHash), hero->DependencyKey());
        EXPECT_EQ((std::vector<std::string>{"fx.bundle", "ui.bundle"}), Ids(hero->Dependencies()));
    }
    // One dependency: the location points at that key, with its hash.
    std::vector<CatalogEntry> single = {Entry("a", "P", {"a"}, {"lib"}), Entry("lib.bundle", "B", {"lib"})};
    const auto singleMap = Read(Write(single));
    ASSERT_TRUE(singleMap);
    const LocationPtr a = At(*singleMap, "a").at(0);
    EXPECT_EQ(ResourceKey("lib").HashCode(), a->DependencyHashCode());
    EXPECT_EQ(std::vector<std::string>{"lib.bundle"}, Ids(a->Dependencies()));
}

// Two different dependency sets with one hash would end up under one synthetic key, and each would
// load the other's assets. The writer therefore remembers which set each hash came from and throws
// when another set arrives at it.
TEST_F(CustomCatalogSerializerTest, ACollidingDependencySetStopsTheWriterBeforeItWrites) {
    Serializer::HashSources sources;
    // Claims the hash of the set fx, ui for another set in advance, so the collision needs no
    // search for keys that really collide.
    sources[-1500685096] = {"x", "y"};
    std::vector<CatalogEntry> entries = {Entry("hero", "P", {"hero"}, {"fx", "ui"}),
                                         Entry("fx.bundle", "B", {"fx"}), Entry("ui.bundle", "B", {"ui"})};
    BinaryWriter writer;
    try {
        Serializer::CustomSerializeToStream(entries, writer, sources);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(
            "INCORRECT HASH: the same hash (-1500685096) for different dependency lists:\nsource 1: x, y\n"
            "source 2: fx, ui",
            e.what());
    }
    // The check comes before the first byte is written, so a caller is not left with half a
    // catalog.
    EXPECT_TRUE(writer.Bytes().empty());
    // A set that comes back in another order is the same set.
    Serializer::HashSources seen;
    EXPECT_EQ(33, Serializer::CalculateCollectedHash({ResourceKey::Int32(1), ResourceKey::Int32(2)}, seen));
    // The hash depends on the order, as 2, 1 would give 63, but the comparison of the remembered
    // sources does not. The same two keys the other way round are accepted as the same set.
    seen[33] = {ResourceKey::Int32(2), ResourceKey::Int32(1)};
    EXPECT_EQ(33, Serializer::CalculateCollectedHash({ResourceKey::Int32(1), ResourceKey::Int32(2)}, seen));
}

// Each case breaks one condition the writer sets: a provider, a type, at least one key,
// dependencies it can collapse, and a synthetic key that is not taken. An unknown key among
// several dependencies is refused here, whereas a single dependency that no entry carries is
// written and reads back as an empty list.
TEST_F(CustomCatalogSerializerTest, RefusesEntriesItCannotWrite) {
    struct Case {
        const char* what;
        std::vector<CatalogEntry> entries;
        std::string error;
    };
    Case cases[] = {
        {"no provider", {Entry("a", "", {"a"})}, "has no provider id"},
        {"no type", {Entry("a", "P", {"a"}, {}, nullptr)}, "has no resource type"},
        {"no keys", {Entry("a", "P", {"a"}), Entry("b", "P", {})}, "entry 1 has no keys"},
        {"dependency of no entry", {Entry("a", "P", {"a"}, {"a", "nobody"})}, "no key of any entry"},
        // Int32 keys 0 and 31: the set [1, 0] hashes to 31, an entry's own key.
        {"hash of an entry's key",
         {Entry("x", "P", {ResourceKey::Int32(1)}), Entry("y", "P", {ResourceKey::Int32(0)}),
          Entry("z", "P", {ResourceKey::Int32(31)}),
          Entry("w", "P", {"w"}, {ResourceKey::Int32(1), ResourceKey::Int32(0)})},
         "already a key of an entry"},
    };
    // Not a const reference, since the writer may change the entries it is given.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        BinaryWriter writer;
        try {
            Serializer::CustomSerializeToStream(c.entries, writer);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.error)) << e.what();
        }
        EXPECT_TRUE(writer.Bytes().empty());
    }
}

// One entry carries a key of each kind, and each must find the same location after the round trip.
// The UInt32 value is above the largest Int32, 2147483647, so reading it as a signed number would
// lose the key.
TEST_F(CustomCatalogSerializerTest, KeysOfEveryKindComeBack) {
    const ResourceKey tag = ResourceKey::FromCustom(std::make_shared<TagKey>("boss"));
    const ResourceKey hash = ResourceKey::FromHash({0x1234, 0xabcd});
    std::vector<CatalogEntry> entries = {
        Entry("{persistentDataPath}/assetbundles/a.bundle", "P",
              {"a", ResourceKey::UInt16(7), ResourceKey::UInt32(4000000000u), ResourceKey::Int32(-3), hash,
               tag},
              {"lib"}),
    };
    // Gives the placeholder in the internal id a value before the catalog is read, so the ids
    // looked up below begin with /data.
    engine::RuntimeProperties::SetPropertyValue("persistentDataPath", "/data");
    const auto map = Read(Write(entries));
    ASSERT_TRUE(map);
    // Six keys of the entry and "lib", which is named as a dependency but carried by no entry.
    EXPECT_EQ(7u, map->Count());
    for (const ResourceKey& key : {ResourceKey("a"), ResourceKey::UInt16(7), ResourceKey::UInt32(4000000000u),
                                   ResourceKey::Int32(-3), hash, tag}) {
        SCOPED_TRACE(key.ToString());
        EXPECT_EQ(std::vector<std::string>{"/data/assetbundles/a.bundle"}, Ids(At(*map, key)));
    }
    // A key with an empty list is still in the map.
    EXPECT_TRUE(At(*map, "lib").empty());
    const LocationPtr location = At(*map, "a").at(0);
    // Having dependencies means having a dependency key. The list behind that key may be empty, as
    // it is here.
    EXPECT_TRUE(location->HasDependencies());
    EXPECT_TRUE(location->Dependencies().empty());
    EXPECT_EQ("a", location->PrimaryKey());
    EXPECT_EQ(nullptr, location->Data());
}

// Locations are parts of a catalog that they keep alive together: holding one is enough to go on
// using its texts and dependencies after the map is gone. The test then lets go of them one by one
// to show that nothing else, such as a reference cycle, keeps the memory.
TEST_F(CustomCatalogSerializerTest, LocationsOutliveTheirMapAndAreFreedAfterIt) {
    std::vector<CatalogEntry> entries = {Entry("a.asset", "P", {"assets/a"}, {"lib.bundle"}),
                                         Entry("lib", "B", {"lib.bundle"}),
                                         Entry("b", "P", {ResourceKey::Int32(9)})};
    auto map = Read(Write(entries));
    ASSERT_TRUE(map);
    LocationPtr kept = At(*map, "assets/a").at(0);
    ASSERT_EQ(1u, kept->Dependencies().size());
    // Observes without owning, so it expires as soon as the last real owner has gone.
    std::weak_ptr<const engine::IResourceLocation> watch = kept;
    map.reset();  // a newer catalog replaced it; operations still hold its locations
    EXPECT_EQ("a.asset", kept->InternalId());
    EXPECT_EQ("assets/a", kept->PrimaryKey());
    EXPECT_EQ("P", kept->ProviderId());
    EXPECT_TRUE(kept->HasDependencies());
    // What the catalog listed under its dependency key: a load started before the swap still finds it.
    std::vector<LocationPtr> dependencies = kept->Dependencies();
    ASSERT_EQ(1u, dependencies.size());
    EXPECT_EQ("lib", dependencies[0]->InternalId());
    // The watched location itself is no longer held, but the dependency still is, and it belongs
    // to the same catalog.
    kept.reset();
    EXPECT_FALSE(watch.expired()) << "a dependency held keeps its catalog";
    dependencies.clear();
    EXPECT_TRUE(watch.expired());  // nothing holds the read catalog any more
}

// A catalog written by hand, for the reader's faults: each part as bytes, edited by a case.
struct RawCatalog {
    // Empty by default, so every prefix index from 0 up is out of range until a case adds a
    // prefix.
    std::vector<std::string> prefixes;
    std::vector<std::string> providers = {"P"};
    std::vector<std::pair<std::string, std::string>> types = {{"engine", "engine.Asset"}};
    std::vector<std::pair<int32_t, std::string>> ids = {{-1, "id"}};
    std::vector<std::string> keys = {Text("k"), Text("d")};  // each key's bytes, isString byte included
    // The defaults describe a location with the internal id "id" and the primary key "k" that
    // depends on "d". All fields are indexes into the other tables except the flag and the hash.
    struct Location {
        int32_t id = 0;
        uint16_t provider = 0;
        uint16_t type = 0;
        int32_t primaryKey = 0;
        uint8_t hasDependency = 1;
        // Any number will do: the reader hands the stored hash on and does not compare it with the
        // key.
        int32_t dependencyHash = 77;
        int32_t dependencyKey = 1;
    };
    std::vector<Location> locations = {{}};
    // One list of location indexes for each key, in the order of the keys, so a case that adds or
    // removes keys has to change this as well. Here "k" finds location 0 and "d" finds nothing.
    std::vector<std::vector<int32_t>> lists = {{0}, {}};

    // The bytes of a text key: a 1 to mark text, the prefix index and the remainder. Without an
    // index the text is stored whole.
    static std::string Text(const std::string& text, int32_t prefix = -1) {
        BinaryWriter w;
        w.WriteByte(1);
        w.WriteInt32(prefix);
        w.WriteString(text);
        return w.TakeBytes();
    }
    // The bytes of any other key: a 0, the kind and the strings belonging to that kind. Neither
    // the kind nor the number of strings is checked, which lets a case build keys the reader has
    // to refuse.
    static std::string Typed(uint8_t kind, const std::vector<std::string>& strings) {
        BinaryWriter w;
        w.WriteByte(0);
        w.WriteByte(kind);
        for (const std::string& s : strings) w.WriteString(s);
        return w.TakeBytes();
    }
    // Puts the sections together in the order the reader takes them. Nothing is validated, so a
    // wrong index reaches the reader as it stands.
    std::string Bytes() const {
        BinaryWriter w;
        BinaryExtension::WriteArray(w, prefixes);
        BinaryExtension::WriteArray(w, providers);
        w.WriteInt32(static_cast<int32_t>(types.size()));
        for (const auto& [assembly, name] : types) {
            w.WriteString(assembly);
            w.WriteString(name);
        }
        w.WriteInt32(static_cast<int32_t>(ids.size()));
        for (const auto& [prefix, text] : ids) {
            w.WriteInt32(prefix);
            w.WriteString(text);
        }
        w.WriteInt32(static_cast<int32_t>(keys.size()));
        for (const std::string& key : keys) w.WriteBytes(key);
        w.WriteInt32(static_cast<int32_t>(locations.size()));
        for (const Location& l : locations) {
            w.WriteInt32(l.id);
            w.WriteUInt16(l.provider);
            w.WriteUInt16(l.type);
            w.WriteInt32(l.primaryKey);
            w.WriteByte(l.hasDependency);
            // Both dependency fields are left out when the flag is 0, so a location takes 13 bytes
            // without a dependency and 21 with one.
            if (l.hasDependency != 0) {
                w.WriteInt32(l.dependencyHash);
                w.WriteInt32(l.dependencyKey);
            }
        }
        // No count comes before the lists; the reader knows their number from the number of keys.
        for (const auto& list : lists) {
            w.WriteUInt16(static_cast<uint16_t>(list.size()));
            for (int32_t index : list) w.WriteInt32(index);
        }
        return w.TakeBytes();
    }
};

// Starts from a catalog that reads well and changes one thing per case, so a refusal can be traced
// to that change. The expected text names the section, entry or value concerned, which shows that
// the intended check refused it and not a later one.
TEST_F(CustomCatalogSerializerTest, ReaderRefusesFaultyBytes) {
    // Without this, a mistake in the default catalog would make every case below pass for the
    // wrong reason.
    ASSERT_TRUE(Read(RawCatalog().Bytes()));
    struct Case {
        const char* what;
        std::function<void(RawCatalog&)> edit;
        std::string error;
    };
    const Case cases[] = {
        {"prefix index of an id", [](RawCatalog& c) { c.ids[0].first = 0; },
         "internal ids: entry 0: prefix index 0"},
        {"negative prefix index", [](RawCatalog& c) { c.ids[0].first = -2; }, "prefix index -2"},
        {"prefix index of a key", [](RawCatalog& c) { c.keys[0] = RawCatalog::Text("k", 3); },
         "key 0: prefix index 3"},
        {"provider index", [](RawCatalog& c) { c.locations[0].provider = 1; }, "provider index 1"},
        {"type index", [](RawCatalog& c) { c.locations[0].type = 1; }, "type index 1"},
        {"internal id index", [](RawCatalog& c) { c.locations[0].id = -1; }, "internal id index -1"},
        {"primary key index", [](RawCatalog& c) { c.locations[0].primaryKey = 2; }, "primary key index 2"},
        {"dependency key index", [](RawCatalog& c) { c.locations[0].dependencyKey = 5; },
         "dependency key index 5"},
        {"location index", [](RawCatalog& c) { c.lists[1] = {1}; }, "key list 1: location index 1"},
        {"repeated key", [](RawCatalog& c) { c.keys[1] = RawCatalog::Text("k"); },
         "key list 1: the key is there twice"},
        {"unknown assembly",
         [](RawCatalog& c) {
             // An assembly nobody registered is an error. An unknown type in a known assembly is
             // not: it is read as the general object type.
             c.types[0] = {"Nowhere", "X"};
         },
         "unknown assembly 'Nowhere'"},
        {"kind above 6", [](RawCatalog& c) { c.keys[1] = RawCatalog::Typed(7, {}); },
         "key 1: the key cannot be made"},
        {"bad hash text", [](RawCatalog& c) { c.keys[1] = RawCatalog::Typed(4, {"xyz"}); },
         "key 1: the key cannot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawCatalog catalog;
        c.edit(catalog);
        std::string error;
        EXPECT_FALSE(Read(catalog.Bytes(), &error));
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
}

// Cuts a valid catalog at every length short of the whole. None may be accepted, because the last
// two bytes, the count of the empty list of "d", are needed too. After that come string lengths
// and counts that are wrong in themselves.
TEST_F(CustomCatalogSerializerTest, ReaderRefusesShortAndMalformedData) {
    const std::string whole = RawCatalog().Bytes();
    for (size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(Read(whole.substr(0, size)));  // every section, cut anywhere
    }
    // The literals below are given an explicit length because they contain zero bytes, at which a
    // string made from a plain char pointer would end.
    std::string error;
    // A string prefix of six bytes.
    EXPECT_FALSE(
        Read(std::string("\x01\x00\x00\x00\x80\x80\x80\x80\x80\x00", 10) + std::string(20, '\0'), &error));
    EXPECT_NE(std::string::npos, error.find("prefix table: entry 0"));
    // Five bytes holding more than 32 bits.
    EXPECT_FALSE(Read(std::string("\x01\x00\x00\x00\xff\xff\xff\xff\x1f", 9) + std::string(20, '\0')));
    // Counts: negative, or more than the bytes left could hold.
    EXPECT_FALSE(Read(std::string("\xff\xff\xff\xff", 4) + std::string(20, '\0'), &error));
    EXPECT_NE(std::string::npos, error.find("negative count -1"));
    // The lowest byte comes first, so this is a count of 0x10000000, or 268,435,456 entries, with
    // 20 bytes left to hold them.
    EXPECT_FALSE(Read(std::string("\x00\x00\x00\x10", 4) + std::string(20, '\0'), &error));
    EXPECT_NE(std::string::npos, error.find("exceeds"));
}

// Location i has the key k<i> and depends on the key of the location after it, `length` locations in all;
// with loopTo, the last one depends on the key of location loopTo.
RawCatalog Chain(int length, int loopTo = -1) {
    RawCatalog catalog;
    // The default keys, location and lists are dropped, so that key i, location i and list i
    // belong together.
    catalog.keys.clear();
    catalog.locations.clear();
    catalog.lists.clear();
    for (int i = 0; i < length; ++i) {
        catalog.keys.push_back(RawCatalog::Text("k" + std::to_string(i)));
        RawCatalog::Location location;
        location.primaryKey = i;
        // Chain(3) gives the dependency keys 1, 2, -1, where -1 stands for none; Chain(5, 2) gives
        // 1, 2, 3, 4, 2, a loop that the first two locations lead into but are not part of.
        location.dependencyKey = i + 1 < length ? i + 1 : loopTo;
        catalog.locations.push_back(location);
        catalog.lists.push_back({i});
    }
    return catalog;
}

// Following dependencies has to end, so the reader refuses loops as well as chains of more than 64
// locations. The very long chains would use up the stack of a check that called itself once for
// each location without a limit.
TEST_F(CustomCatalogSerializerTest, ReaderRefusesDependencyLoopsAndOverlongChains) {
    struct Case {
        const char* what;
        RawCatalog catalog;
        std::string error;  // empty: read
    };
    // Location 0 is listed under key 0 and now depends on key 0, which is the shortest loop there
    // can be.
    RawCatalog self;  // k is listed under its own dependency key
    self.locations[0].dependencyKey = 0;
    RawCatalog twice;  // the same location twice under the key it depends on is no loop
    // Location 0 depends on key 1, whose list names location 1 twice. Meeting a location again
    // that has already been dealt with must not be taken for a loop.
    twice.lists = {{0}, {1, 1}};
    twice.locations.push_back({});
    twice.locations[1].primaryKey = 1;
    twice.locations[1].hasDependency = 0;
    const Case cases[] = {
        {"itself", self, "catalog: location 0: depends on itself"},
        {"two locations", Chain(2, 0), "catalog: location 1: dependency cycle"},
        {"a loop below the first", Chain(5, 2), "dependency cycle"},
        {"a chain as long as allowed", Chain(64), ""},
        {"one longer", Chain(65), "catalog: location 0: dependency chain longer than 64"},
        {"100,000 long", Chain(100000), "dependency chain longer than 64"},
        {"100,000 long, looping", Chain(100000, 0), "dependency"},
        {"a repeated dependency", twice, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const auto map = Read(c.catalog.Bytes(), &error);
        EXPECT_EQ(c.error.empty(), static_cast<bool>(map)) << error;
        // Also holds for the cases that read well, because an empty text is found in any string.
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
}

TEST_F(CustomCatalogSerializerTest, WhatTheWriterCollapsesReadsBack) {
    // x carries both keys y depends on: the synthetic key lists x twice, and x carries the synthetic key.
    // z depends on y and x: a location reached along two paths.
    std::vector<CatalogEntry> entries = {Entry("x", "B", {"a", "b"}), Entry("y", "P", {"y"}, {"a", "b"}),
                                         Entry("z", "P", {"z"}, {"y", "a"})};
    const auto map = Read(Write(entries));
    ASSERT_TRUE(map);
    EXPECT_EQ((std::vector<std::string>{"x", "x"}), Ids(At(*map, "y").at(0)->Dependencies()));
    // The order follows the dependencies as written, y and then a, and not the order of the
    // entries, where x comes first.
    EXPECT_EQ((std::vector<std::string>{"y", "x"}), Ids(At(*map, "z").at(0)->Dependencies()));
}

// The limit is 64 * 1024 * 1024 = 67,108,864 bytes, and a catalog of exactly that size is still
// read. Both ways in check it: the reader on bytes in memory, and ReadCatalogBytes while it takes
// them from a stream.
TEST_F(CustomCatalogSerializerTest, ReaderRefusesACatalogOver64MiB) {
    std::string bytes = RawCatalog().Bytes();
    bytes.resize(Serializer::kMaxCatalogBytes, '\0');  // trailing bytes are ignored
    EXPECT_TRUE(Read(bytes));
    bytes.push_back('\0');
    std::string error;
    EXPECT_FALSE(Read(bytes, &error));
    EXPECT_EQ("catalog: 67108865 bytes, more than the 67108864 a catalog may have", error);

    std::istringstream stream(bytes);
    std::string read;
    EXPECT_FALSE(Serializer::ReadCatalogBytes(stream, read, &error));
    EXPECT_EQ("more than the 67108864 bytes a catalog may have", error);
    // The output stays empty on refusal, so a caller that ignores the result does not go on with
    // part of a catalog.
    EXPECT_TRUE(read.empty());
    bytes.pop_back();
    std::istringstream fits(bytes);
    EXPECT_TRUE(Serializer::ReadCatalogBytes(fits, read, &error));
    EXPECT_EQ(bytes, read);
}

TEST_F(CustomCatalogSerializerTest, ABadFirstRecordCostsNoMoreMemoryThanTheBytes) {
    // 64 MiB: empty tables, then a key count as large as the bytes could hold, and a first key whose prefix
    // index is out of range; the same with a location count.
    auto catalog = [](bool keys) {
        BinaryWriter w;
        for (int table = 0; table < 4; ++table) w.WriteInt32(0);
        // Keys come before locations, so the location case needs one more empty count to reach the
        // section it is about.
        if (!keys) w.WriteInt32(0);
        // The counts are large and yet believable for the size: 5,000,000 locations of at least 13
        // bytes are 65,000,000 bytes, less than the 67,108,864 there are. The count check lets
        // them through and the first record has to fail.
        w.WriteInt32(keys ? 16000000 : 5000000);
        if (keys) {
            w.WriteByte(1);
            w.WriteInt32(5);
        } else {
            w.WriteInt32(9);  // an internal id out of range
        }
        std::string bytes = w.TakeBytes();
        bytes.resize(Serializer::kMaxCatalogBytes, '\0');
        return bytes;
    };
    for (const bool keys : {true, false}) {
        SCOPED_TRACE(keys ? "keys" : "locations");
        const std::string bytes = catalog(keys);
        std::string error;
        size_t allocated = 0;
        {
            // Counts allocations while it is in scope. The catalog was built before, so its own
            // memory is left out, and the total is taken before the scope ends.
            const QVFramework::test::AllocationCount allocations;
            EXPECT_FALSE(Read(bytes, &error));
            allocated = allocations.Bytes();
        }
        EXPECT_NE(std::string::npos, error.find(keys ? "key 0: prefix index 5" : "internal id index 9"))
            << error;
        // Three times the size is 201,326,592 bytes. Making room in advance for 16,000,000 keys
        // would go over that at 13 bytes a key, so memory has to grow with what was really read.
        EXPECT_LT(allocated, 3 * bytes.size()) << "allocated for the count, not for what was read";
    }
}

// Keys made through a registered type can fail for reasons outside the catalog, such as a type the
// program does not know. Those failures are logged as an exception besides being refused, whereas
// a kind that does not exist is refused without a log entry.
TEST_F(CustomCatalogSerializerTest, TypedKeysThatCannotBeMadeAreLogged) {
    TagKey::Type();  // registered
    struct Case {
        const char* what;
        std::string key;
        bool readable;
        bool logged;
    };
    const Case cases[] = {
        {"type by class id", RawCatalog::Typed(5, {"2a4f0ee6-3bd4-4b4c-9a48-1f0c2f2a1b7e"}), false, true},
        {"object of an unregistered type", RawCatalog::Typed(6, {"CatalogTest", "CatalogTest.Nope", "{}"}),
         false, true},
        {"object of an unknown assembly", RawCatalog::Typed(6, {"Elsewhere", "X", "{}"}), false, true},
        {"object the factory refuses", RawCatalog::Typed(6, {"CatalogTest", "CatalogTest.Tag", "[]"}), false,
         true},
        {"kind 7", RawCatalog::Typed(7, {}), false, false},
        {"registered object", RawCatalog::Typed(6, {"CatalogTest", "CatalogTest.Tag", R"({"tag":"x"})"}),
         true, false},
        {"text as a typed key", RawCatalog::Typed(0, {"t"}), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawCatalog catalog;
        // Replaces the key "d", which location 0 depends on by index. Its list stays empty, so
        // just the making of the key is tested.
        catalog.keys[1] = c.key;
        engine::LogCapture log;
        EXPECT_EQ(c.readable, static_cast<bool>(Read(catalog.Bytes())));
        // An exact count, so a failure logged twice is noticed as well as one not logged.
        EXPECT_EQ(c.logged ? 1u : 0u, log.Count(engine::LogType::Exception));
    }
}

// The reader passes the stored dependency fields on without making them agree with each other: a
// location can have a hash and no dependencies. A type that is missing from a known assembly
// becomes the general object type.
TEST_F(CustomCatalogSerializerTest, DependencyFieldsAreTakenAsStored) {
    RawCatalog catalog;
    catalog.types = {{"engine", "engine.NoSuchType"}};  // a known assembly without the type
    catalog.locations[0].dependencyKey = -1;            // flagged, but no key: no dependency, hash kept
    const auto map = Read(catalog.Bytes());
    ASSERT_TRUE(map);
    const LocationPtr location = At(*map, "k").at(0);
    EXPECT_FALSE(location->HasDependencies());
    EXPECT_EQ(77, location->DependencyHashCode());
    EXPECT_EQ(engine::EngineTypes::Object(), location->ResourceType());

    catalog.locations[0].hasDependency = 0;  // no fields follow; the hash is 0
    const auto plain = Read(catalog.Bytes());
    ASSERT_TRUE(plain);
    EXPECT_EQ(0, At(*plain, "k").at(0)->DependencyHashCode());
    // The location's hash is computed once from its id, provider, the type asked for and the stored hash.
    const int32_t h = At(*map, "k").at(0)->Hash(engine::EngineTypes::Asset());
    EXPECT_EQ(h, At(*map, "k").at(0)->Hash(engine::EngineTypes::Asset()));
    // Asking for another type must give another hash, so a value kept from the first call may not
    // be returned for this one.
    EXPECT_NE(h, At(*map, "k").at(0)->Hash(engine::EngineTypes::TextAsset()));
}

}  // namespace
}  // namespace QV::Asset
