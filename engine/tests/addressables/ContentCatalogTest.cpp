/*
 * Checks that catalog entries written as text read back as a map from keys to locations, that bad
 * text is refused with a reason, and that loading a catalog file adds its locator to Addressables.
 * The parsing tests pass text built by Catalog, Entry and Chain straight to ContentCatalog::Read.
 * The file tests write to a temporary folder, start LoadContentCatalogAsync and run a player frame
 * before they look at the outcome. Locators and run-time property values are static state shared
 * by the tests, so the fixture's TearDown has to empty them.
 */
#include "engine/addressables/ContentCatalog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/addressables/Addressables.h"
#include "engine/addressables/RuntimeProperties.h"
#include "engine/core/AsyncQueue.h"
#include "engine/core/Hash128.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/TypeRegistry.h"
#include "tools/testsupport/TempFolder.h"

namespace engine {
namespace {

// One bundle and two assets that name it as a dependency by its key. The keys add up to 1 + 2 + 4
// = 7, the count the round-trip test expects, so a key added here changes that number too.
std::vector<CatalogEntry> SampleEntries() {
    std::vector<CatalogEntry> entries;
    entries.push_back({"{persistentDataPath}/assetbundles/ui.bundle",
                       "NRAssetBundleProvider",
                       {"ui.bundle"},
                       {},
                       nullptr,
                       EngineTypes::AssetBundleResource()});
    entries.push_back({"ui/title.txt",
                       "NRBundledAssetProvider",
                       {"assets/ui/title.txt", ResourceKey::Int32(7)},
                       {"ui.bundle"},
                       nullptr,
                       EngineTypes::TextAsset()});
    // Carries one key of several kinds at once. 4000000000 is above the largest signed 32-bit
    // value, 2147483647, so it comes back intact only if the catalog keeps it unsigned.
    entries.push_back({"ui/icon.png",
                       "NRBundledAssetProvider",
                       {"assets/ui/icon.png", ResourceKey::UInt16(3), ResourceKey::UInt32(4000000000u),
                        ResourceKey::FromHash(*Hash128::Parse("0123456789abcdef0123456789abcdef"))},
                       {"ui.bundle"},
                       nullptr,
                       EngineTypes::Sprite()});
    return entries;
}

// The entries are joined in as raw JSON, already separated by commas. Nothing is checked here,
// which lets a test pass in something that is no entry at all.
std::string Catalog(const std::string& entries) {
    return R"({"format": "qv-content-catalog", "version": 1, "entries": [)" + entries + "]}";
}

// Builds one entry by pasting strings, without escaping. Keys must be a whole JSON array, and
// extra must start with its own comma, as in `, "dependencies": ["b"]`, because it follows the
// keys directly.
std::string Entry(const std::string& id, const std::string& keys, const std::string& extra = "",
                  const std::string& type = R"({"assembly": "engine", "name": "engine.Asset"})") {
    return R"({"internalId": ")" + id + R"(", "provider": "P", "type": )" + type + R"(, "keys": )" + keys +
           extra + "}";
}

class ContentCatalogTest : public testing::Test {
  protected:
    void SetUp() override { Log::SetConsoleEnabled(false); }
    // The tests below compare exact locator counts, so a locator left over from an earlier test
    // would make them fail. The property value set by the round-trip test would likewise change
    // how later ids expand.
    void TearDown() override {
        Addressables::Reset();
        AsyncQueue::Clear();
        RuntimeProperties::ClearCachedPropertyValues();
        Log::SetConsoleEnabled(true);
    }
};

TEST_F(ContentCatalogTest, WrittenEntriesReadBackWithTheirKeysTypesAndDependencies) {
    // Gives the placeholder in the bundle's internal id a fixed value, so that the expanded id can
    // be compared exactly. It has to be set before Read, whose locations are expected to carry the
    // expanded form.
    RuntimeProperties::SetPropertyValue("persistentDataPath", "/data");
    std::string error;
    const auto map = ContentCatalog::Read(ContentCatalog::Write(SampleEntries()), "the id", &error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ("the id", map->LocatorId());
    EXPECT_EQ(7u, map->Count());

    const auto bundle = map->Find(std::string_view("ui.bundle"));
    ASSERT_TRUE(bundle && bundle->size() == 1);
    EXPECT_EQ("/data/assetbundles/ui.bundle", (*bundle)[0]->InternalId()) << "run-time properties expanded";
    EXPECT_EQ(EngineTypes::AssetBundleResource(), (*bundle)[0]->ResourceType());

    // The four keys of the icon entry must lead to the same single location, whichever kind of key
    // is asked for. The primary key stays the first one listed, even when the location is found
    // through another.
    for (const ResourceKey& key :
         {ResourceKey("assets/ui/icon.png"), ResourceKey::UInt16(3), ResourceKey::UInt32(4000000000u),
          ResourceKey::FromHash(*Hash128::Parse("0123456789abcdef0123456789abcdef"))}) {
        SCOPED_TRACE(key.ToString());
        const auto icon = map->Find(key);
        ASSERT_TRUE(icon && icon->size() == 1);
        const LocationPtr& location = (*icon)[0];
        EXPECT_EQ("ui/icon.png", location->InternalId());
        EXPECT_EQ("NRBundledAssetProvider", location->ProviderId());
        EXPECT_EQ("assets/ui/icon.png", location->PrimaryKey());
        EXPECT_EQ(EngineTypes::Sprite(), location->ResourceType());
        ASSERT_EQ(1u, location->Dependencies().size());
        // Compares pointers, not contents: a dependency must be shared with the map, so an equal
        // copy would fail here.
        EXPECT_EQ((*bundle)[0], location->Dependencies()[0]) << "the very location under the dependency key";
    }
    // An integer key finds the entry as well, while PrimaryKey still gives the text listed before
    // it.
    const auto title = map->Find(ResourceKey::Int32(7));
    ASSERT_TRUE(title && title->size() == 1);
    EXPECT_EQ("assets/ui/title.txt", (*title)[0]->PrimaryKey());
}

// Each case breaks one thing and names a part of the message expected for it. Read must return
// null and fill in the error, so a text refused for a different reason fails the test too.
TEST_F(ContentCatalogTest, FaultyTextIsRefusedWithAReason) {
    const std::string asset = R"({"assembly": "engine", "name": "engine.Asset"})";
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    // Some cases sit just past a rule: 70000 does not fit in 16 bits, whose largest value is
    // 65535, and an entry that depends on itself counts as a cycle of length one. The 100000
    // nested brackets must end in an error message and not in an exhausted stack.
    const Case cases[] = {
        {"not JSON", "{\"format\": ", "malformed JSON"},
        {"empty", "", "malformed JSON"},
        {"another format", R"({"format": "x", "version": 1, "entries": []})", "not a content catalog"},
        {"another version", R"({"format": "qv-content-catalog", "version": 2, "entries": []})", "version"},
        {"no entries", R"({"format": "qv-content-catalog", "version": 1})", "entries"},
        {"deep nesting", Catalog(std::string(100000, '[') + std::string(100000, ']')), "nests deeper"},
        {"entry no object", Catalog("3"), "entries[0]: expected an object"},
        {"no internal id", Catalog(R"({"provider": "P", "keys": ["a"]})"), "internalId"},
        {"no keys", Catalog(Entry("a", "[]")), "no keys"},
        {"key of no kind", Catalog(Entry("a", R"([{"float": 1.5}])")), "unreadable key"},
        {"uint16 too large", Catalog(Entry("a", R"([{"uint16": 70000}])")), "unreadable key"},
        {"bad hash", Catalog(Entry("a", R"([{"hash128": "xyz"}])")), "unreadable key"},
        {"unknown assembly", Catalog(Entry("a", R"(["a"])", "", R"({"assembly": "nowhere", "name": "X"})")),
         "unknown assembly"},
        {"missing dependency", Catalog(Entry("a", R"(["a"])", R"(, "dependencies": ["b"])")),
         "dependency 'b' is no entry's key"},
        {"cycle",
         Catalog(Entry("a", R"(["a"])", R"(, "dependencies": ["b"])") + "," +
                 Entry("b", R"(["b"])", R"(, "dependencies": ["a"])")),
         "dependency cycle"},
        {"self dependency", Catalog(Entry("a", R"(["a"])", R"(, "dependencies": ["a"])")),
         "dependency cycle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop, so a message from the case before cannot satisfy this one.
        std::string error;
        EXPECT_EQ(nullptr, ContentCatalog::Read(c.text, "id", &error));
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    }
}

// A type name that is not found falls back to Object and the catalog still loads. An assembly that
// is not found refuses the whole catalog, as the faulty cases show.
TEST_F(ContentCatalogTest, AnUnknownTypeOfAKnownAssemblyIsTheGenericType) {
    std::string error;
    const auto map = ContentCatalog::Read(
        Catalog(Entry("a", R"(["a"])", "", R"({"assembly": "engine", "name": "engine.Nothing"})")), "id",
        &error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ(EngineTypes::Object(), (*map->Find(std::string_view("a")))[0]->ResourceType());
}

// Entry i depends on entry i + 1: listed first, made last.
std::string Chain(int length) {
    std::string entries;
    for (int i = 0; i < length; ++i) {
        if (i > 0) entries += ",";
        const std::string key = "k" + std::to_string(i);
        // The last entry gets no dependency, which ends the chain. Chain(3) gives k0 depending on
        // k1, k1 depending on k2, and k2 on nothing.
        const std::string dependency =
            i + 1 < length ? R"(, "dependencies": ["k)" + std::to_string(i + 1) + "\"]" : "";
        entries += Entry(key, "[\"" + key + "\"]", dependency);
    }
    return Catalog(entries);
}

// The limit counts the entries in the chain, both ends included: exactly kMaxDependencyDepth
// entries are read, and one more is refused. As Chain lists an entry before the one it depends on,
// the accepted case also shows that the order in the text does not matter.
TEST_F(ContentCatalogTest, DependencyChainsAreBoundedInLength) {
    std::string error;
    const auto map = ContentCatalog::Read(Chain(ContentCatalog::kMaxDependencyDepth), "id", &error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ("k1", (*map->Find(std::string_view("k0")))[0]->Dependencies()[0]->PrimaryKey());
    EXPECT_EQ(nullptr, ContentCatalog::Read(Chain(ContentCatalog::kMaxDependencyDepth + 1), "id", &error));
    EXPECT_NE(std::string::npos, error.find("dependency chain longer than")) << error;
}

TEST_F(ContentCatalogTest, LoadingAFileAddsItsLocatorUnderThePath) {
    Player player;
    testsupport::TempFolder folder;
    const std::string path = folder.Write("catalog.json", ContentCatalog::Write(SampleEntries())).string();
    // A locator that is already there shows that loading appends to the list: the new one must
    // come second and leave this one in place.
    Addressables::AddResourceLocator(std::make_shared<ResourceLocationMap>("installed"));

    const OperationHandle load = LoadContentCatalogAsync(path);
    EXPECT_NE(std::string::npos, load.DebugName().find(path));
    // The load is finished by the player's frame, so status and result are looked at only after
    // it.
    player.RunFrame(0.02);
    ASSERT_EQ(OperationStatus::Succeeded, load.Status()) << load.Error().message;
    const auto result = load.Result().As<ContentCatalogResult>();
    ASSERT_TRUE(result && result->Locator());
    EXPECT_EQ(path, result->Locator()->LocatorId());
    const auto locators = Addressables::ResourceLocators();
    ASSERT_EQ(2u, locators.size());
    EXPECT_EQ("installed", locators[0]->LocatorId());
    EXPECT_EQ(result->Locator(), locators[1]);
    // Releasing the handle gives up the operation but not the locator it added, which is still
    // counted at the end of the test.
    load.Release();

    std::string seenId;
    const OperationHandle released = LoadContentCatalogAsync(path, true);
    // With automatic release the result can be read only inside the completion callback, since the
    // handle is no longer valid after the frame. The callback is therefore registered before the
    // frame runs, and the id is copied out of it.
    released.OnCompleted([&](const OperationHandle& done) {
        seenId = done.Result().As<ContentCatalogResult>()->Locator()->LocatorId();
    });
    player.RunFrame(0.02);
    EXPECT_EQ(path, seenId) << "the completion still sees the result";
    EXPECT_FALSE(released.IsValid()) << "released after its completion";
    // Counts "installed" plus one locator for each of the two loads: loading the same path again
    // adds a second locator and does not replace the first.
    EXPECT_EQ(3u, Addressables::ResourceLocators().size()) << "the locator stays";
}

TEST_F(ContentCatalogTest, AMissingOrFaultyFileFailsAndAddsNothing) {
    Player player;
    testsupport::TempFolder folder;
    // Well-formed JSON whose format is wrong, so this file can be opened and parsed and fails only
    // as a catalog. The other path is never written and fails at reading.
    const std::string faulty = folder.Write("faulty.json", "{\"format\": 1}").string();
    for (const std::string& path : {(folder.Path() / "missing.json").string(), faulty}) {
        SCOPED_TRACE(path);
        const OperationHandle load = LoadContentCatalogAsync(path);
        player.RunFrame(0.02);
        EXPECT_EQ(OperationStatus::Failed, load.Status());
        // The message must name the path, so that a failed load can be traced to its file.
        EXPECT_NE(std::string::npos, load.Error().message.find(path));
        EXPECT_TRUE(Addressables::ResourceLocators().empty());
        load.Release();
    }
}

}  // namespace
}  // namespace engine
