// AddressablesManager with the client's providers on real bundle files and a real catalog in temporary
// package and data folders, driven frame by frame.

#include "assets/addressables/AddressablesManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "assets/addressables/AssetReportSink.h"
#include "assets/addressables/NRAssetBundleProvider.h"
#include "assets/addressables/NRBundledAssetProvider.h"
#include "assets/assetstools/BinaryWriter.h"
#include "assets/assetstools/CustomCatalogSerializer.h"
#include "engine/addressables/Addressables.h"
#include "engine/content/Application.h"
#include "engine/content/Bundle.h"
#include "engine/content/BundleWriter.h"
#include "engine/content/Prefs.h"
#include "engine/core/Asset.h"
#include "engine/core/AsyncQueue.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/TypeRegistry.h"
#include "frame/base/FrameHooks.h"
#include "frame/log/QVLog.h"
#include "tools/testsupport/TempFolder.h"

namespace QV {
namespace {

namespace fs = std::filesystem;
using engine::CatalogEntry;
using engine::EngineTypes;

// One call of the report sink. The sink gets string views, so the text is copied here to be
// checked after the call has returned.
struct Report {
    std::string type, name, extra;
};

// Gives each test its own folders, player and hooks. The manager, the addressables system, the
// bundles, the hooks and the sink are reached through static functions and outlive a fixture, so
// what SetUp installs TearDown has to take back, or the next test would start with it.
class AddressablesProvidersTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        player = std::make_unique<engine::Player>();
        QVLog::SetLogType(3);
        fs::create_directories(package / "streaming" / "assetbundles");
        fs::create_directories(package / "scenes");
        ASSERT_TRUE(engine::Application::Configure(package, data, {}));
        engine::Prefs::Open(data / "prefs.json");
        // These hooks and the sink below capture this, so they must not be called once the fixture
        // is gone; TearDown replaces them.
        FrameHooks& hooks = FrameHooks::Current();
        hooks.hotUpdateLoadPath = [this](const std::string& relativePath) {
            return HotUpdateLoadPath(relativePath);
        };
        hooks.downloadAssetPath = [this](const std::string& path, uint64_t& offset) {
            return DownloadAssetPath(path, offset);
        };
        AssetReportSink::Install(
            [this](std::string_view type, std::string_view name, std::string_view extra) {
                reports.push_back({std::string(type), std::string(name), std::string(extra)});
            });
    }
    // The manager gives up its handles first; one Update and one frame then let work still queued
    // run while the system and the player exist. Only after that are the system reset, the bundles
    // unloaded and the player destroyed.
    void TearDown() override {
        AddressablesManager::Release();
        AddressablesManager::Update();
        player->RunFrame(0.02);
        engine::Addressables::Reset();
        engine::Bundle::UnloadAll(true);
        player.reset();
        FrameHooks::Current() = {};
        AssetReportSink::Install(nullptr);
        QVLog::SetLogType(2);
    }

    // What download/ installs through the frame hooks, faked so that assets' tests need nothing above
    // assets: a file's copy in the data folder is read only when `verified` vouches for it, else the
    // package's copy.
    bool Verified(const std::string& dataCopy) const {
        // The error code form of is_regular_file answers false for a path it cannot examine
        // instead of throwing. An empty verified ends the test at once, so the package's copy is
        // used whatever the data folder holds.
        std::error_code ec;
        return verified && fs::is_regular_file(dataCopy, ec) && verified(dataCopy);
    }
    std::string HotUpdateLoadPath(const std::string& relativePath) const {
        const std::string dataCopy = engine::Application::PersistentDataPath() + "/" + relativePath;
        return Verified(dataCopy) ? dataCopy
                                  : engine::Application::StreamingAssetsPath() + "/" + relativePath;
    }
    // Reduces a path under either bundle folder to the part below it, then chooses the folder
    // anew. With nothing verified, "<data>/assetbundles/ui.bundle" leaves "/ui.bundle" and gives
    // "<package>/streaming/assetbundles/ui.bundle". A path under neither folder comes back
    // unchanged, and offset is 0 in every case.
    std::string DownloadAssetPath(const std::string& path, uint64_t& offset) const {
        offset = 0;
        const std::string dataRoot = (data / "assetbundles").string();
        const std::string packageRoot = (package / "streaming" / "assetbundles").string();
        std::string relative;
        // The slash added to the root keeps a sibling folder such as "assetbundles2" from
        // matching.
        if (path.starts_with(dataRoot + "/"))
            relative = path.substr(dataRoot.size());
        else if (path.starts_with(packageRoot + "/"))
            relative = path.substr(packageRoot.size());
        else
            return path;
        return Verified(dataRoot + relative) ? dataRoot + relative : packageRoot + relative;
    }

    // ui.bundle: "title.txt" (text) and "atlas" (sprite, sub-assets "gem" and "coin").
    void WriteUiBundle(const fs::path& folder, const std::string& title) {
        engine::BundleWriter writer("ui");
        writer.AddAsset("title.txt", "text", title);
        writer.AddAsset("atlas", "sprite", "atlas-bytes");
        writer.AddSubAsset("atlas", "gem", "sprite", "gem-bytes");
        writer.AddSubAsset("atlas", "coin", "sprite", "coin-bytes");
        // The template that the instancing tests load as "ui/box".
        writer.AddAsset("box.template.json", "template", R"({"name": "box"})");
        fs::create_directories(folder);
        // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
        // and fails later for want of the bundle.
        ASSERT_TRUE(writer.WriteToFile(folder / "ui.bundle"));
    }
    // The bundle comes first, under the key "ui.bundle", and each asset names that key as its
    // dependency. The bundle's id is a parameter so that a test can point it at another folder
    // without touching the rest.
    static std::vector<CatalogEntry> Entries(const std::string& bundleId) {
        auto asset = [](std::string id, std::string key, const engine::Type* type) {
            return CatalogEntry{std::move(id), "NRBundledAssetProvider", {std::move(key)}, {"ui.bundle"}, {},
                                type};
        };
        // "atlas[gem]" means sub-asset gem of atlas. "[gem]" has no main asset before the bracket
        // and "x]y[" has its brackets the wrong way round, so both are taken as plain names, which
        // ui.bundle does not contain.
        return {
            {bundleId, "NRAssetBundleProvider", {"ui.bundle"}, {}, {}, EngineTypes::AssetBundleResource()},
            asset("title.txt", "assets/ui/title.txt", EngineTypes::TextAsset()),
            asset("atlas[gem]", "assets/ui/gem.png", EngineTypes::Sprite()),
            asset("[gem]", "assets/ui/bracket", EngineTypes::Sprite()),
            asset("x]y[", "assets/ui/crossed", EngineTypes::Sprite()),
            asset("atlas", "assets/ui/atlas", EngineTypes::Sprite()),
            asset("box.template.json", "assets/ui/box", EngineTypes::Template()),
            // Scenes of the package itself: no bundle.
            {"arena", "engine.SceneProvider", {"assets/arena"}, {}, {}, EngineTypes::SceneInstance()},
            {"yard", "engine.SceneProvider", {"assets/yard"}, {}, {}, EngineTypes::SceneInstance()},
        };
    }
    static void WriteCatalog(const fs::path& file, std::vector<CatalogEntry> entries) {
        Asset::BinaryWriter writer;
        Asset::CustomCatalogSerializer::CustomSerializeToStream(entries, writer);
        fs::create_directories(file.parent_path());
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // for whatever reads it next.
        std::ofstream(file, std::ios::binary) << writer.Bytes();
    }
    fs::path PackagedCatalog() const {
        return package / "streaming" / "assetbundles" / "customCatalog.bytes";
    }
    // The standard content: the bundle shipped in the package, the catalog naming the downloaded copy.
    void InstallContent() {
        WriteUiBundle(package / "streaming" / "assetbundles", "Hello from the bundle");
        // The id names the data folder although the file lies in the package. The hooks send the
        // read to the package until verified accepts a copy in the data folder, so one catalog
        // serves both cases.
        WriteCatalog(PackagedCatalog(), Entries("{persistentDataPath}/assetbundles/ui.bundle"));
        bool ready = false;
        AddressablesManager::Init([&] { ready = true; });
        // Initialisation needs a player frame and its callback an Update, and Frame gives both in
        // that order. The loop stops as soon as the callback ran and gives up after three frames.
        for (int i = 0; i < 3 && !ready; ++i) Frame();
        ASSERT_TRUE(ready);
    }
    // The player goes first so that whatever completes in its frame is delivered by the Update of
    // the same call. The other way round each result would arrive one call later.
    void Frame() {
        player->RunFrame(0.02);
        AddressablesManager::Update();
    }
    // Loads path for type and runs frames until the callback ran.
    engine::Object* LoadAndDeliver(const std::string& path, const engine::Type* type, int64_t* id = nullptr) {
        // Stays null both when the load fails and when no callback comes; only the second also
        // fails the check on called.
        engine::Object* got = nullptr;
        bool called = false;
        // A null type is passed on as it is. Tests below count such loads under
        // EngineTypes::Object(), so both ask for the same load.
        const int64_t loaded = AddressablesManager::LoadAssetAsync(
            path,
            [&](engine::Object* asset) {
                called = true;
                got = asset;
            },
            type);
        if (id != nullptr) *id = loaded;
        for (int i = 0; i < 4 && !called; ++i) Frame();
        EXPECT_TRUE(called) << path;
        return got;
    }

    // Members are built in this order and destroyed in reverse: the three paths are made from
    // folder, and folder outlives the player and the other members below it.
    testsupport::TempFolder folder;
    const fs::path root = folder.Path();
    const fs::path package = root / "package";
    const fs::path data = root / "data";
    std::unique_ptr<engine::Player> player;
    std::vector<Report> reports;
    std::function<bool(const std::string& dataCopy)>
        verified;  // empty: nothing in the data folder is trusted
};

TEST_F(AddressablesProvidersTest, InitAddsTheProvidersThenInstallsTheCatalogAndCallsBackNextUpdate) {
    engine::LogCapture log;
    WriteUiBundle(package / "streaming" / "assetbundles", "t");
    WriteCatalog(PackagedCatalog(), Entries("{persistentDataPath}/assetbundles/ui.bundle"));
    // A locator from before the catalog, to show that installing one replaces what was there.
    engine::Addressables::AddResourceLocator(std::make_shared<engine::ResourceLocationMap>("old"));
    int calls = 0;
    AddressablesManager::Init([&] { ++calls; });
    // Read before any frame has run, so the providers must be in place when Init returns; the
    // catalog comes only after them, in the frame below.
    std::vector<std::string> ids;
    for (const auto& p : engine::Addressables::ResourceProviders()) ids.push_back(p->ProviderId());
    EXPECT_EQ((std::vector<std::string>{"engine.BundleProvider", "NRAssetBundleProvider",
                                        "NRBundledAssetProvider"}),
              ids);
    player->RunFrame(0.02);  // initialisation completes; the catalog is read
    EXPECT_TRUE(log.Contains("Update Catalog文件:" + PackagedCatalog().string()));
    EXPECT_TRUE(log.Contains("Read file used time "));
    // One locator and not two: the catalog's has taken the place of "old" and was not added beside
    // it.
    ASSERT_EQ(1u, engine::Addressables::ResourceLocators().size());
    EXPECT_EQ("", engine::Addressables::ResourceLocators()[0]->LocatorId());
    EXPECT_EQ(0, calls) << "the callback waits for the next Update";
    AddressablesManager::Update();
    EXPECT_EQ(1, calls);
}

TEST_F(AddressablesProvidersTest, UnreadableCatalogKeepsTheOldLocatorsLogsAndStillCallsBack) {
    // The only location lists its own key as a dependency. The serializer writes it without
    // complaint, so it is the reader that has to refuse it.
    std::vector<CatalogEntry> looping = {{"a.txt",
                                          "NRBundledAssetProvider",
                                          {"assets/a.txt"},
                                          {"assets/a.txt"},
                                          {},
                                          EngineTypes::TextAsset()}};
    Asset::BinaryWriter writer;
    Asset::CustomCatalogSerializer::CustomSerializeToStream(looping, writer);
    // Each case breaks the read at another stage: opening the file, reading a count from three
    // bytes, checking the dependencies, and the size limit. The limit is 64 * 1024 * 1024 =
    // 67108864 bytes, and the last file is one byte longer.
    const struct {
        const char* what;
        std::string bytes;  // empty: no file at all
        std::string reason;
    } cases[] = {{"missing", "", "cannot open the file"},
                 {"truncated", std::string("\x02\x00\x00", 3), "catalog: prefix table: truncated count"},
                 {"depending on itself", writer.Bytes(), "catalog: location 0: depends on itself"},
                 {"over 64 MiB", std::string(Asset::CustomCatalogSerializer::kMaxCatalogBytes + 1, '\0'),
                  "more than the 67108864 bytes a catalog may have"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away the file of the round before. Removing one that is not there only returns
        // false, so the first round passes too.
        fs::remove(PackagedCatalog());
        if (!c.bytes.empty()) std::ofstream(PackagedCatalog(), std::ios::binary) << c.bytes;
        engine::Addressables::ClearResourceLocators();
        // Made anew in each round, so the pointer comparison below proves that this very locator
        // survived, not merely one with the same id.
        auto old = std::make_shared<engine::ResourceLocationMap>("old");
        engine::Addressables::AddResourceLocator(old);
        engine::LogCapture log;
        int calls = 0;
        AddressablesManager::UpdateCatalog([&] { ++calls; });
        // Checked before Update: the catalog is read inside UpdateCatalog, and only the callback
        // waits.
        EXPECT_TRUE(log.Contains(engine::LogType::Error, "[AddressablesManager] Update Catalog failed: " +
                                                             PackagedCatalog().string() + ", " + c.reason));
        ASSERT_EQ(1u, engine::Addressables::ResourceLocators().size());
        EXPECT_EQ(old, engine::Addressables::ResourceLocators()[0]);
        AddressablesManager::Update();
        EXPECT_EQ(1, calls);
    }
}

TEST_F(AddressablesProvidersTest, DataFolderCatalogIsReadOnlyWhenTheCheckAcceptsIt) {
    InstallContent();
    const fs::path downloaded = data / "assetbundles" / "customCatalog.bytes";
    std::vector<CatalogEntry> entries = Entries("{persistentDataPath}/assetbundles/ui.bundle");
    // The one key that the packaged catalog lacks; finding it tells which of the two catalogs was
    // installed.
    entries.push_back({"title.txt",
                       "NRBundledAssetProvider",
                       {"assets/ui/new.txt"},
                       {"ui.bundle"},
                       {},
                       EngineTypes::TextAsset()});
    WriteCatalog(downloaded, entries);
    for (bool accepted : {false, true}) {
        SCOPED_TRACE(accepted);
        // Accepts or refuses every file of the data folder alike. The downloaded catalog is there
        // in both rounds, so the answer alone decides which one is read.
        verified = [accepted](const std::string&) { return accepted; };
        // A new capture in each round, so a line logged in the first cannot satisfy the check in
        // the second.
        engine::LogCapture log;
        AddressablesManager::UpdateCatalog([] {});
        EXPECT_TRUE(
            log.Contains("Update Catalog文件:" + (accepted ? downloaded : PackagedCatalog()).string()));
        std::vector<engine::LocationPtr> found;
        EXPECT_EQ(accepted, engine::Addressables::Locate("assets/ui/new.txt", nullptr, found));
    }
}

TEST_F(AddressablesProvidersTest, GetAssetPathLowerCasesAndPrefixesUnlessItHoldsAssets) {
    // The prefix is left out when the lower-cased path holds "assets/" anywhere, slash included.
    // "Data/Assets" ends without the slash and gets the prefix, while "mods/userassets/x.png" goes
    // without it although the folder is not named assets.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"Art/Icons/Sword.PNG", "assets/art/icons/sword.png"},
                 {"Data/Assets", "assets/data/assets"},
                 {"mods/userassets/x.png", "mods/userassets/x.png"},
                 {"Assets/UI/a.txt", "assets/ui/a.txt"},
                 // Letters beyond ASCII, as the invariant culture lower-cases them.
                 {"UI/Über.PNG", "assets/ui/über.png"},
                 {"ASSETS/ÇA/Ärger", "assets/ça/ärger"},
                 {"ΑΘΗΝΑ/ΣΟΦΙΑ.txt", "assets/αθηνα/σοφια.txt"},
                 {"Иконки/МЕЧ.png", "assets/иконки/меч.png"},
                 {"ＡＢ/日本語.png", "assets/ａｂ/日本語.png"},
                 {"Straße/ẞ", "assets/straße/ß"},
                 {"İ", "assets/i"},                                // shorter in UTF-8
                 {"ȺȾ", "assets/ⱥⱦ"},                              // longer in UTF-8
                 {"\xF0\x90\x90\x80", "assets/\xF0\x90\x90\xA8"},  // beyond the first plane
                 {"A\xFF\xC3"
                  "B",
                  "assets/a\xFF\xC3"
                  "b"},  // no valid UTF-8: the bytes are kept
                 {"ÜBERASSETS/x", "überassets/x"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.out, AddressablesManager::GetAssetPath(std::string(c.in))) << c.in;
    // Past the buffer's room on the stack.
    EXPECT_EQ("assets/" + std::string(100, 'a') + std::string(40, '\0') + "ü",
              AddressablesManager::GetAssetPath(std::string(100, 'A') + std::string(40, '\0') + "Ü"));
    // Here plain letters alone make the path long, with the one two-byte letter at the very end.
    EXPECT_EQ("assets/" + std::string(200, 'a') + "/ü",
              AddressablesManager::GetAssetPath(std::string(200, 'A') + "/Ü"));
    // A null path is an error to the caller here, whereas LoadAssetAsync logs it and answers -1,
    // as a later test shows.
    EXPECT_THROW(AddressablesManager::GetAssetPath(std::nullopt), std::invalid_argument);
}

TEST_F(AddressablesProvidersTest, LoadsATextAssetFromThePackagedBundleThroughTheCatalog) {
    InstallContent();
    // The path is lower-cased to "assets/ui/title.txt", found in the catalog and loaded once its
    // dependency "ui.bundle" is open. The cast gives null for a failed load as well as for another
    // kind of object, and the next check catches both.
    auto* text = dynamic_cast<engine::Asset*>(LoadAndDeliver("UI/Title.TXT", nullptr));
    ASSERT_NE(nullptr, text);
    EXPECT_EQ("Hello from the bundle", text->Text());
}

TEST_F(AddressablesProvidersTest, DownloadedBundleWinsOnlyOnceVerified) {
    InstallContent();
    engine::Bundle::UnloadAll(true);
    // The downloaded copy differs; the bundle's own name must be unique while loaded, so both are "ui".
    WriteUiBundle(data / "assetbundles", "Downloaded title");
    // Set only now, after the catalog was installed. The catalog's id names the data folder
    // already, so this answer is all that moves the read from the package's bundle to the
    // downloaded one.
    verified = [](const std::string&) { return true; };
    auto* text = dynamic_cast<engine::Asset*>(LoadAndDeliver("ui/title.txt", nullptr));
    ASSERT_NE(nullptr, text);
    EXPECT_EQ("Downloaded title", text->Text());
}

TEST_F(AddressablesProvidersTest, IdSpacesCountIndependentlyAndReleaseAllRestartsAtZero) {
    InstallContent();
    std::vector<int64_t> assetIds;
    for (int i = 0; i < 3; ++i)
        assetIds.push_back(AddressablesManager::LoadAssetAsync("ui/title.txt", nullptr, nullptr));
    // Three loads of one path get three ids, although they share one operation.
    EXPECT_EQ((std::vector<int64_t>{0, 1, 2}), assetIds);
    // Scenes and instances count from 0 on their own, whatever the asset ids have reached. A path
    // the catalog lacks uses up an id too.
    EXPECT_EQ(0, AddressablesManager::LoadSceneAdditive("nowhere", nullptr, nullptr, true, 100));
    EXPECT_EQ(0, AddressablesManager::InstantiateAsync("nowhere", nullptr));
    // Only the asset ids start over. The scene id that follows is 1, because 0 was given out above
    // and scenes are not touched by this call.
    AddressablesManager::ReleaseAllAssets();
    EXPECT_EQ(0, AddressablesManager::LoadAssetAsync("ui/title.txt", nullptr, nullptr));
    EXPECT_EQ(1, AddressablesManager::LoadSceneAdditive("nowhere", nullptr, nullptr, true, 100));
}

TEST_F(AddressablesProvidersTest, TwoIdsOnOnePathHoldTwoReferencesAndAReleasedIdIsNeverCalledBack) {
    InstallContent();
    int first = 0, second = 0;
    AddressablesManager::LoadAssetAsync(
        "ui/title.txt", [&](engine::Object*) { ++first; }, nullptr);
    const int64_t b = AddressablesManager::LoadAssetAsync(
        "ui/title.txt", [&](engine::Object*) { ++second; }, nullptr);
    std::vector<engine::LocationPtr> found;
    ASSERT_TRUE(engine::Addressables::Locate("assets/ui/title.txt", nullptr, found));
    // Loading by location, past the manager, gives a handle to the same operation, whose count can
    // then be read: two ids and this probe make 3.
    engine::OperationHandle probe = engine::Addressables::LoadAssetAsync(found[0], EngineTypes::Object());
    EXPECT_EQ(3, probe.ReferenceCount()) << "two ids and the probe share one operation";
    // Given back before the ids are tested, so that the probe does not keep the operation alive
    // beside them.
    probe.Release();
    AddressablesManager::ReleaseAsset(b);
    // Enough frames for the shared operation to complete and deliver. The first id gets its
    // callback although the second on the same operation was released.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(1, first);
    EXPECT_EQ(0, second);
}

// The references the operation of key for type holds (the probe's own left out).
int References(const std::string& key, const engine::Type* type) {
    std::vector<engine::LocationPtr> found;
    // Tells a key the catalog lacks apart from one that is known but not loaded, which gives 0.
    if (!engine::Addressables::Locate(key, type, found)) return -1;
    const engine::OperationHandle probe = engine::Addressables::LoadAssetAsync(found[0], type);
    // The probe joins a running or finished operation, or starts one if there is none. With two
    // ids it reads 3 and the result is 2; started by the probe itself it reads 1 and the result is
    // 0.
    const int count = probe.ReferenceCount() - 1;
    probe.Release();
    return count;
}

std::string TextOf(engine::Object* asset) {
    // Null and objects without text give the same marker, so a failed load shows up as a text
    // mismatch in the test and not as a crash.
    auto* text = dynamic_cast<engine::Asset*>(asset);
    return text != nullptr ? std::string(text->Text()) : std::string("(no text)");
}

TEST_F(AddressablesProvidersTest, LoadsOfALoadedPathJoinItsLoadUntilItIsReleasedOrTheCatalogChanges) {
    InstallContent();
    int64_t first = -1;
    engine::Object* loaded = nullptr;
    int64_t joined = -1;
    // A load delivered, then one that joins it.
    auto loadTwice = [&] {
        loaded = LoadAndDeliver("ui/title.txt", nullptr, &first);
        EXPECT_EQ("Hello from the bundle", TextOf(loaded));
        joined = AddressablesManager::LoadAssetAsync("ui/title.txt", nullptr, nullptr);
        // One reference each for first and joined. If an earlier load were still held, the count
        // would be higher.
        EXPECT_EQ(2, References("assets/ui/title.txt", EngineTypes::Object()));
    };
    loadTwice();
    // Any spelling of the path joins the one load too; a sprite load is a load apart.
    const int64_t spelled = AddressablesManager::LoadAssetAsync("UI/Title.TXT", nullptr, nullptr);
    EXPECT_EQ(3, References("assets/ui/title.txt", EngineTypes::Object()));
    // Back to two references, so that releasing first and joined is enough to end the load in the
    // first ending.
    AddressablesManager::ReleaseAsset(spelled);
    // The types alternate so that each second load has to find its own kind past the other one:
    // two references for sprites and two for objects, not four on one operation.
    for (const engine::Type* type :
         {EngineTypes::Sprite(), EngineTypes::Object(), EngineTypes::Object(), EngineTypes::Sprite()})
        LoadAndDeliver("ui/atlas", type);
    EXPECT_EQ(2, References("assets/ui/atlas", EngineTypes::Sprite()));
    EXPECT_EQ(2, References("assets/ui/atlas", EngineTypes::Object()));

    // Every way a load ends: the next one loads afresh and delivers a live asset.
    const std::vector<std::pair<std::string, std::function<void()>>> endings = {
        {"release of every id",
         [&] {
             for (int64_t id : {first, joined}) AddressablesManager::ReleaseAsset(id);
         }},
        {"release by object",
         [&] {
             // Releasing by object gives up one id at a time, so an object held by two ids has to
             // be released twice.
             for (int i = 0; i < 2; ++i) AddressablesManager::ReleaseAsset(loaded);
         }},
        {"release of all assets", [] { AddressablesManager::ReleaseAllAssets(); }},
        {"teardown of the system's operations", [] { engine::Addressables::ReleaseAllOperations(); }},
    };
    for (const auto& [ending, end] : endings) {
        SCOPED_TRACE(ending);
        end();
        // Shows that the ending left no holder before loadTwice starts again; a joined leftover
        // would otherwise pass for a fresh load.
        EXPECT_EQ(0, References("assets/ui/title.txt", EngineTypes::Object()));
        loadTwice();
    }

    // A new catalog puts the path elsewhere: while the old load is still held, the path is located anew.
    engine::BundleWriter writer("ui-update");
    writer.AddAsset("greeting.txt", "text", "Hello from the update");
    ASSERT_TRUE(writer.WriteToFile(package / "streaming" / "assetbundles" / "ui-update.bundle"));
    // The key stays "assets/ui/title.txt" but now leads to greeting.txt in the new bundle. Joining
    // the old load by its path would deliver the old text.
    WriteCatalog(PackagedCatalog(), {{"{streamingAssetsPath}/assetbundles/ui-update.bundle",
                                      "NRAssetBundleProvider",
                                      {"ui-update.bundle"},
                                      {},
                                      {},
                                      EngineTypes::AssetBundleResource()},
                                     {"greeting.txt",
                                      "NRBundledAssetProvider",
                                      {"assets/ui/title.txt"},
                                      {"ui-update.bundle"},
                                      {},
                                      EngineTypes::TextAsset()}});
    // Without a callback the catalog is installed all the same, and within the call, so the next
    // load already finds the new location.
    AddressablesManager::UpdateCatalog(nullptr);
    EXPECT_EQ("Hello from the update", TextOf(LoadAndDeliver("ui/title.txt", nullptr)));
    EXPECT_EQ("Hello from the bundle", TextOf(loaded)) << "the id held before keeps its asset";
}

TEST_F(AddressablesProvidersTest, AReleasedIdIsNeverCalledBackWhereverItsCompletionWaits) {
    InstallContent();
    ASSERT_NE(nullptr, LoadAndDeliver("ui/title.txt", nullptr));  // loaded: later loads complete at once
    std::vector<std::string> calls;
    // Makes a callback that notes its name. The name is captured by value, as the parameter is
    // gone when the callback runs, while the list is shared by reference.
    auto record = [&](const char* name) {
        return [&calls, name](engine::Object*) { calls.push_back(name); };
    };
    // The asset is loaded, so a, b and c are complete at once and wait in that order. Releasing a
    // and c takes away the entries on both sides of b.
    const int64_t a = AddressablesManager::LoadAssetAsync("ui/title.txt", record("a"), nullptr);
    AddressablesManager::LoadAssetAsync(
        "ui/title.txt",
        [&](engine::Object*) {
            calls.emplace_back("b");
            // Queued during delivery and released at once.
            AddressablesManager::ReleaseAsset(
                AddressablesManager::LoadAssetAsync("ui/title.txt", record("nested"), nullptr));
            AddressablesManager::LoadAssetAsync("ui/title.txt", record("kept"), nullptr);
        },
        nullptr);
    const int64_t c = AddressablesManager::LoadAssetAsync("ui/title.txt", record("c"), nullptr);
    AddressablesManager::ReleaseAsset(a);  // queued before others
    AddressablesManager::ReleaseAsset(c);  // queued last
    AddressablesManager::Update();
    // A second pass, to show that neither a released callback nor an already delivered one turns
    // up later.
    AddressablesManager::Update();
    EXPECT_EQ((std::vector<std::string>{"b", "kept"}), calls);
}

TEST_F(AddressablesProvidersTest,
       AThrowingAssetCallbackIsLoggedAndLoadsStartedDuringDeliveryArriveInTheSamePass) {
    InstallContent();
    ASSERT_NE(nullptr, LoadAndDeliver("ui/title.txt", nullptr));  // loaded: later loads complete at once
    std::vector<std::string> order;
    engine::LogCapture log;
    AddressablesManager::LoadAssetAsync(
        "ui/title.txt",
        [&](engine::Object*) {
            // Starts another load and then throws: the load must survive the throw, and so must
            // the callback queued behind this one.
            order.push_back("first");
            AddressablesManager::LoadAssetAsync(
                "ui/title.txt", [&](engine::Object*) { order.push_back("nested"); }, nullptr);
            throw std::runtime_error("script broke");
        },
        nullptr);
    AddressablesManager::LoadAssetAsync(
        "ui/title.txt", [&](engine::Object*) { order.push_back("second"); }, nullptr);
    // A single pass delivers all three. The nested load completes at once and joins the end of the
    // queue being worked through, so it comes after "second".
    AddressablesManager::Update();
    EXPECT_EQ((std::vector<std::string>{"first", "second", "nested"}), order);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "LoadAsset失败:script broke"));
}

TEST_F(AddressablesProvidersTest, InstancesCompletingDuringInstanceDeliveryWaitForTheNextUpdate) {
    InstallContent();
    engine::LogCapture log;
    std::vector<std::string> order;
    // The callback gets null when no instance could be made; the texts tell the two apart, so a
    // failure shows in the list.
    AddressablesManager::InstantiateAsync("ui/box", [&](engine::Node* box) {
        order.push_back(box != nullptr ? "first" : "first: none");
        AddressablesManager::InstantiateAsync("ui/box", [&](engine::Node* nested) {
            order.push_back(nested != nullptr ? "nested" : "nested: none");
        });
        engine::AsyncQueue::RunFrame();  // the nested instance completes while instances are delivered
        throw std::runtime_error("script broke");
    });
    AddressablesManager::InstantiateAsync("ui/box", [&](engine::Node*) { order.push_back("second"); });
    // Runs frames only until something was delivered. Another frame after that would deliver the
    // nested instance too and spoil the next check.
    for (int i = 0; i < 3 && order.empty(); ++i) Frame();
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), order);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "script broke"));
    // The nested instance was complete during the pass above but was held over. Asset loads behave
    // differently: theirs arrive in the same pass.
    AddressablesManager::Update();
    EXPECT_EQ((std::vector<std::string>{"first", "second", "nested"}), order);
    // The first, the second and the nested instance. The throwing callback does not cost its
    // instance the handle.
    EXPECT_EQ(3u, AddressablesManager::GameObjectHandleCount());
}

TEST_F(AddressablesProvidersTest, ThrowingSceneAndProgressCallbacksAreLoggedAndTheRestDelivered) {
    // Writes a scene file for each name. For arena the text is {"name": "arena", "nodes":
    // [{"name": "arena-root"}]}.
    for (const char* name : {"arena", "yard"}) {
        std::ofstream(package / "scenes" / (std::string(name) + ".scene.json"))
            << R"({"name": ")" << name << R"(", "nodes": [{"name": ")" << name << R"(-root"}]})";
    }
    InstallContent();
    engine::LogCapture log;
    std::vector<std::string> seen;
    // Both callbacks of this scene throw, while those of "yard" only take notes, so each entry of
    // "yard" shows that delivery went on after a throw.
    AddressablesManager::LoadSceneAdditive(
        "arena",
        [&](const engine::SceneInstance&) {
            seen.push_back("arena loaded");
            throw std::runtime_error("arena callback broke");
        },
        [&](float) {
            seen.push_back("arena progress");
            throw std::runtime_error("arena progress broke");
        },
        true, 100);
    AddressablesManager::LoadSceneAdditive(
        "yard",
        [&](const engine::SceneInstance& scene) {
            seen.push_back(scene.IsValid() ? "yard loaded" : "yard: none");
        },
        [&](float) { seen.push_back("yard progress"); }, true, 100);
    // No player frame has run yet, so neither load can be complete, and this pass has only
    // progress to report, in the order the loads were started.
    AddressablesManager::Update();  // both loads under way
    EXPECT_EQ((std::vector<std::string>{"arena progress", "yard progress"}), seen);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "arena progress broke"));
    Frame();  // both complete: their listeners are gone, their callbacks run
    EXPECT_EQ((std::vector<std::string>{"arena progress", "yard progress", "arena loaded", "yard loaded"}),
              seen);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "arena callback broke"));
    // The callbacks were taken out of the queue when they ran, the throwing one included.
    AddressablesManager::Update();
    EXPECT_EQ(4u, seen.size()) << "a delivered queue is not delivered again";
}

TEST_F(AddressablesProvidersTest, NullPathIsLoggedAnsweredAtOnceAndGetsNoId) {
    engine::LogCapture log;
    bool called = false;
    // A pointer that is not null and never followed, so that finding null afterwards proves the
    // callback was given it.
    engine::Object* got = reinterpret_cast<engine::Object*>(1);
    // The call is refused before the catalog is needed, so no content is installed. The callback
    // has run by the time -1 comes back, and no frame is required.
    EXPECT_EQ(-1, AddressablesManager::LoadAssetAsync(
                      std::nullopt,
                      [&](engine::Object* asset) {
                          called = true;
                          got = asset;
                      },
                      nullptr));
    EXPECT_TRUE(called);
    EXPECT_EQ(nullptr, got);
    EXPECT_EQ(1u, log.Count(engine::LogType::Error));
    // Nothing was kept for the call, so there is no handle to release.
    EXPECT_EQ(0u, AddressablesManager::AssetHandleCount());
}

TEST_F(AddressablesProvidersTest, LoadAssetSyncOfAMissingKeyKeepsItsIdMapped) {
    InstallContent();
    // The failed load still takes id 0 and stays in the manager's map with an empty resource, so
    // that id has to be released like any other.
    const LoadedAsset missing = AddressablesManager::LoadAssetSync("ui/none.txt", nullptr);
    EXPECT_EQ(0, missing.handleId);
    EXPECT_FALSE(missing.resource);
    EXPECT_EQ(1u, AddressablesManager::AssetHandleCount());
    // No frame is run here: the call itself waits for the bundle and then for the asset in it.
    const LoadedAsset title =
        AddressablesManager::LoadAssetSync("ui/title.txt", nullptr);  // through both wait hooks
    ASSERT_TRUE(title.resource);
    EXPECT_EQ("Hello from the bundle", dynamic_cast<engine::Asset*>(title.resource.Get())->Text());
}

TEST_F(AddressablesProvidersTest, SubAssetKeysAndPlainNames) {
    InstallContent();
    // The catalog leads this key to "atlas[gem]", so the provider opens atlas and hands out its
    // sub-asset, whose own name is "gem".
    engine::Object* gem = LoadAndDeliver("ui/gem.png", EngineTypes::Sprite());
    ASSERT_NE(nullptr, gem);
    EXPECT_EQ("gem", gem->Name());
    // The ids behind these keys are "[gem]" and "x]y[". Reading the first as a sub-asset would
    // wrongly find gem, so null is the right answer.
    for (const char* plain : {"ui/bracket", "ui/crossed"}) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(nullptr, LoadAndDeliver(plain, nullptr))
            << "looked up as a plain name, which the bundle lacks";
    }
}

TEST_F(AddressablesProvidersTest, ProviderFailsAWrongTypeAndGivesArraysAndListsAllSubAssets) {
    InstallContent();
    std::vector<engine::LocationPtr> found;
    // Located without a type, so the text asset is found although a sprite is asked for next; the
    // refusal then has to come from the provider.
    ASSERT_TRUE(engine::Addressables::Locate("assets/ui/title.txt", nullptr, found));
    const engine::OperationHandle wrong =
        engine::Addressables::LoadAssetAsync(found[0], EngineTypes::Sprite());
    wrong.WaitForCompletion();
    EXPECT_EQ(engine::OperationStatus::Failed, wrong.Status());
    EXPECT_EQ("Unable to load asset of type engine.Sprite from location title.txt.", wrong.Error().message);
    wrong.Release();

    // Emptied so that found[0] below is the atlas and not the text location left from above.
    found.clear();
    ASSERT_TRUE(engine::Addressables::Locate("assets/ui/atlas", nullptr, found));
    // Arrays and lists are asked for by their own types and must give the same items: the main
    // asset first, then its sub-assets in the order WriteUiBundle added them.
    for (const engine::Type* type : {engine::TypeRegistry::ArrayOf(EngineTypes::Sprite()),
                                     engine::TypeRegistry::ListOf(EngineTypes::Sprite())}) {
        SCOPED_TRACE(type->FullName());
        const engine::OperationHandle all = engine::Addressables::LoadAssetAsync(found[0], type);
        all.WaitForCompletion();
        ASSERT_NE(nullptr, all.Result().Items());
        std::vector<std::string> names;
        for (const auto& item : *all.Result().Items()) names.push_back(item->Name());
        EXPECT_EQ((std::vector<std::string>{"atlas", "gem", "coin"}), names);
        // Each handle taken from the system directly is released by hand, as the manager has no id
        // for it.
        all.Release();
    }
}

TEST_F(AddressablesProvidersTest, MissingOrOutsideBundleIsReportedAndFailsItsDependents) {
    // The missing bundle is reported under the package folder because the hooks turn the data path
    // into the package's. The second id climbs from assetbundles past streaming and package to the
    // root, where "ui.bundle" does exist.
    const struct {
        const char* what;
        std::string internalId;
        std::string reportedPath;
    } cases[] = {
        {"missing", "{persistentDataPath}/assetbundles/ui.bundle", "/streaming/assetbundles/ui.bundle"},
        {"outside the roots", "{streamingAssetsPath}/assetbundles/../../../ui.bundle", "/ui.bundle"},
    };
    // A bundle outside the roots exists, so only the root check can refuse it.
    WriteUiBundle(root, "outside");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The reports and the stored key must go before each case, or those left by the first
        // would satisfy the checks of the second.
        reports.clear();
        engine::Prefs::DeleteKey("BundleMissingKey");
        WriteCatalog(PackagedCatalog(), Entries(c.internalId));
        // Drops the system's state so that Init starts from the beginning and reads the catalog
        // just written for this case.
        engine::Addressables::Reset();
        bool ready = false;
        AddressablesManager::Init([&] { ready = true; });
        Frame();
        ASSERT_TRUE(ready);
        engine::LogCapture log;
        std::vector<engine::LocationPtr> found;
        ASSERT_TRUE(engine::Addressables::Locate("assets/ui/title.txt", nullptr, found));
        // Loads by location, past the manager, to have the handle's status and error message at
        // hand.
        const engine::OperationHandle handle = engine::Addressables::LoadAssetAsync(found[0], nullptr);
        handle.WaitForCompletion();
        EXPECT_EQ(engine::OperationStatus::Failed, handle.Status());
        EXPECT_EQ(1, engine::Prefs::GetInt("BundleMissingKey"));
        // One report for one lost bundle, although the asset that depends on it fails as well.
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ("resource_loss", reports[0].type);
        EXPECT_EQ("", reports[0].name);
        // The start and the end of the text are checked apart, as the part between them depends on
        // the temporary folder.
        EXPECT_NE(std::string::npos, reports[0].extra.find("{\"path\":\"")) << reports[0].extra;
        EXPECT_NE(std::string::npos, reports[0].extra.find(c.reportedPath + "\"}")) << reports[0].extra;
        EXPECT_EQ("Unable to load dependent bundle from location title.txt", handle.Error().message);
        handle.Release();
        EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Releasing null asset bundle from location "))
            << "the failed bundle load is released with its dependent";
    }
    // Read from the file while the fixture is still running, so the key must have been written out
    // and not only be held in memory.
    std::ifstream saved(data / "prefs.json");
    EXPECT_NE(std::string::npos,
              std::string(std::istreambuf_iterator<char>(saved), {}).find("BundleMissingKey"));
}

TEST_F(AddressablesProvidersTest, WithoutABundleResourceAmongDependenciesTheAssetLoadFails) {
    // Init is not called, so this is the only provider the test adds, and the location below has
    // no dependencies. The provider itself has to notice that there is no bundle to read from.
    engine::Addressables::AddResourceProvider(std::make_shared<NRBundledAssetProvider>());
    auto location = std::make_shared<engine::ResourceLocation>("k", "title.txt", "NRBundledAssetProvider",
                                                               EngineTypes::TextAsset());
    const engine::OperationHandle handle = engine::Addressables::LoadAssetAsync(location, nullptr);
    handle.WaitForCompletion();
    // The same message as for a bundle that failed to load: the provider treats both as having no
    // bundle.
    EXPECT_EQ("Unable to load dependent bundle from location title.txt", handle.Error().message);
    handle.Release();
}

}  // namespace
}  // namespace QV
