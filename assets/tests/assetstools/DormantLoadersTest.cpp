// The dormant loaders: the JSON catalog loader (also from scripts), the bundle manifest and the developer
// catalog round trip.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "assets/assetstools/AssetBundleConfig.h"
#include "assets/assetstools/BinaryReader.h"
#include "assets/assetstools/CatalogLoader.h"
#include "assets/assetstools/CatalogLoaderTester.h"
#include "assets/assetstools/CustomCatalogSerializer.h"
#include "assets/assetstools/EncryptBundleStream.h"
#include "assets/tests/assetstools/AssetsToolsFixture.h"
#include "assets/wrap_Assets.h"
#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/addressables/ContentCatalog.h"
#include "engine/content/Application.h"
#include "engine/content/AtomicFile.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "frame/app/AppMain.h"
#include "frame/app/GameConfigs.h"
#include "frame/log/QVLog.h"
#include "frame/wrap_Frame.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::Asset {
namespace {

using engine::LogType;

// Checks catalog loading by writing small JSON catalogs into temporary folders, running engine
// frames and then looking at callbacks, captured log lines and registered locators. The loader
// tests share process-wide state (game configs, locators, the async queue), which their fixture
// sets before a test and puts back after it. The manifest tests work on in-memory JSON alone,
// while the round trip test goes through files in the working folder. Registration happens in this
// initializer because GoogleTest needs its environments before the tests run; GoogleTest then owns
// the object, so it must not be deleted here.
[[maybe_unused]] testing::Environment* const kLoop = testing::AddGlobalTestEnvironment(new test::FrameLoop);

// Builds a catalog of one bundle and one asset that depends on it. The dependency is given by key,
// so "ui.bundle" has to match in both entries. The caller's key goes into the asset's key list, so
// a test can tell from a lookup which catalog was loaded.
std::string JsonCatalog(const std::string& key) {
    return engine::ContentCatalog::Write({{"{persistentDataPath}/assetbundles/ui.bundle",
                                           "NRAssetBundleProvider",
                                           {"ui.bundle"},
                                           {},
                                           nullptr,
                                           engine::EngineTypes::AssetBundleResource()},
                                          {"ui/" + key,
                                           "NRBundledAssetProvider",
                                           {key, engine::ResourceKey::Int32(7)},
                                           {"ui.bundle"},
                                           nullptr,
                                           engine::EngineTypes::TextAsset()}});
}

class CatalogLoaderTest : public testing::Test {
  protected:
    void SetUp() override {
        // Package files are then found under pkg/streaming and downloaded ones under data, which
        // is where the tests write their catalogs.
        ASSERT_TRUE(engine::Application::Configure(folder.Path() / "pkg", folder.Path() / "data", {}));
        // The configs outlive a single test, so the app instance is only asked for when none exist
        // yet.
        if (!QV::AppMain::GameConfigs()) {
            ASSERT_NE(nullptr, QV::AppMain::Instance());  // reads the build settings
        }
        ASSERT_TRUE(QV::AppMain::GameConfigs());
        QV::QVLog::SetLogType(3);
        QV::AppMain::GameConfigs()->enableHotUpdate = true;
        // A locator that is already present lets a test see whether the loader replaced the list
        // or left it alone.
        engine::Addressables::AddResourceLocator(std::make_shared<engine::ResourceLocationMap>("old"));
    }
    void TearDown() override {
        // Undoes SetUp's change; the configs object is shared with whatever test runs next in this
        // process.
        QV::AppMain::GameConfigs()->enableHotUpdate = false;
        engine::Addressables::Reset();
        // Work still queued by one test must not run during the frames of the next.
        engine::AsyncQueue::Clear();
    }
    std::vector<std::string> LocatorIds() const {
        std::vector<std::string> ids;
        for (const auto& locator : engine::Addressables::ResourceLocators())
            ids.push_back(locator->LocatorId());
        return ids;
    }
    // Loading completes over engine frames, not inside the loader's constructor, so tests call
    // this before they expect a callback.
    static void Frames(int count = 3) {
        for (int i = 0; i < count; ++i) test::FrameLoop::Player().RunFrame(0.02);
    }

    testsupport::TempFolder folder;
};

TEST_F(CatalogLoaderTest, WithoutHotUpdateItCallsBackBeforeTheConstructorReturns) {
    // Overrides the value from SetUp, and has to come before the loader is constructed.
    QV::AppMain::GameConfigs()->enableHotUpdate = false;
    int calls = 0;
    CatalogLoader loader([&] { ++calls; });
    // No frame has run yet, so this call can only have come from the constructor. The second
    // check, after the frames, shows that it isn't repeated.
    EXPECT_EQ(1, calls);
    Frames();
    EXPECT_EQ(1, calls);
    EXPECT_EQ(std::vector<std::string>{"old"}, LocatorIds()) << "nothing else happens";
}

TEST_F(CatalogLoaderTest, ThePersistentCatalogIsPreferredAndReplacesTheLocators) {
    folder.Write("pkg/streaming/assetbundles/catalog_server.json", JsonCatalog("packaged"));
    // The order matters: the first pass has only the package copy, and the second adds the
    // downloaded one while the package copy stays in place, so it proves preference. SetUp doesn't
    // run between passes, so the second starts with the first pass's locator and must replace that
    // too.
    for (const bool downloaded : {false, true}) {
        SCOPED_TRACE(downloaded ? "downloaded copy" : "package copy");
        if (downloaded) folder.Write("data/assetbundles/catalog_server.json", JsonCatalog("downloaded"));
        const std::string path =
            downloaded ? CatalogLoader::ReadWriteCatalogFilePath() : CatalogLoader::ReadOnlyCatalogFilePath();
        engine::LogCapture log;
        int calls = 0;
        CatalogLoader loader([&] { ++calls; });
        // With hot update on, the callback waits for the load and so must not have run yet.
        EXPECT_EQ(0, calls);
        Frames();
        EXPECT_EQ(1, calls);
        EXPECT_TRUE(
            log.Contains(LogType::Log,
                         "[CatalogLoader OnAddressableInitCompleted] Load catalog start, filePath: " + path));
        EXPECT_TRUE(log.Contains(LogType::Log,
                                 "[CatalogLoader OnCatalogLoaded] Load catalog end, filePath: " + path));
        // The loaded catalog registers under its file path, and neither "old" nor the previous
        // pass's locator may remain.
        EXPECT_EQ(std::vector<std::string>{path}, LocatorIds());
        std::vector<engine::LocationPtr> found;
        // The two copies hold different keys, so this shows whose content was read, not just which
        // path was reported.
        EXPECT_TRUE(engine::Addressables::Locate(downloaded ? "downloaded" : "packaged", nullptr, found));
    }
}

TEST_F(CatalogLoaderTest, AFailedLoadOrADisposedLoaderCallsNothing) {
    engine::LogCapture log;
    int calls = 0;
    // Neither folder holds a catalog at this point, so the loader falls back to the package path
    // and the error names that one.
    CatalogLoader missing([&] { ++calls; });
    Frames();
    EXPECT_TRUE(log.Contains(LogType::Error, "[CatalogLoader] Load catalog failed: ContentCatalog(" +
                                                 CatalogLoader::ReadOnlyCatalogFilePath() + ")"));
    EXPECT_EQ(0, calls);

    // From here on a load can succeed, so only Dispose can be what keeps the next loader silent.
    folder.Write("pkg/streaming/assetbundles/catalog_server.json", JsonCatalog("packaged"));
    {
        CatalogLoader disposed([&] { ++calls; });
        disposed.Dispose();
        Frames();
    }
    // Adds 10 where the others add 1, so the final 10 means that this callback ran once and the
    // others not at all; a call from the disposed loader would give 11.
    auto kept = std::make_unique<CatalogLoader>([&] { calls += 10; });
    kept.reset();  // dropped without Dispose: the completion still calls back
    Frames();
    EXPECT_EQ(10, calls);
}

TEST_F(CatalogLoaderTest, ScriptsMakeAndDisposeOne) {
    binding::LuaEnv env;
    QV::RegisterFrameScriptClasses(env);
    QV::RegisterAssetsScriptClasses(env);
    folder.Write("pkg/streaming/assetbundles/catalog_server.json", JsonCatalog("packaged"));
    // The weights 1 and 100 tell the two loaders apart: 1 means only the kept one called back, 101
    // would mean both did.
    env.DoString(R"(
        loaded = 0
        kept = QV.Asset.CatalogLoader(function() loaded = loaded + 1 end)
        local gone = QV.Asset.CatalogLoader(function() loaded = loaded + 100 end)
        gone:Dispose()
    )");
    Frames();
    EXPECT_EQ(1, env.Global().Get<int>("loaded"));
}

TEST(AssetBundleConfigTest, ToStringListsEveryFieldButPriority) {
    const AssetBundleConfig config{"ui.ab", {"x.png", "y.png"}, "d41d", "ui.zip", 2048, false, 5};
    // Every asset path is followed by a comma and a space, the last one included, and the text has
    // no closing bracket. The priority of 5 appears nowhere in it.
    EXPECT_EQ(
        "[ assetBundlePath : ui.ab.  assetPath : x.png, y.png, .  md5 : d41d.  zipPath : ui.zip.  size : "
        "2048.  "
        "isInBase : False.  ",
        config.ToString());
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // list at its commas into several macro arguments.
    EXPECT_EQ("[ assetBundlePath : .  assetPath : .  md5 : .  zipPath : .  size : 0.  isInBase : True.  ",
              (AssetBundleConfig{{}, {}, {}, {}, 0, true, 0}.ToString()));
}

TEST(AssetBundleConfigTest, CreateIndexesBothPathsAndRefusesRepeats) {
    // The key is spelled "manifiest" in the data and in the collection's field, so the spelling
    // must be kept. The second entry leaves out most fields, which Create accepts.
    const std::string json =
        R"({"manifiest": [{"path": "ui.ab", "assetsPath": ["x.png", "y.png"], "md5": "d41d", "zipPath": "ui.zip",
                           "size": 2048, "isInBase": true, "priority": 2},
                          {"path": "map.ab", "assetsPath": ["m.png"]}]})";
    std::string error;
    const auto collection = AssetBundleConfigCollection::Create(json, &error);
    ASSERT_TRUE(collection) << error;
    ASSERT_NE(nullptr, collection->GetConfigByBundlePath("map.ab"));
    EXPECT_EQ("ui.ab", collection->GetConfigByAssetPath("y.png")->path);
    EXPECT_EQ(2, collection->GetConfigByAssetPath("x.png")->priority);

    // These tests don't use the loader fixture, so the log type is set here before the missing
    // lookups are expected to log.
    QV::QVLog::SetLogType(3);
    engine::LogCapture log;
    EXPECT_EQ(nullptr, collection->GetConfigByBundlePath("none.ab"));
    EXPECT_EQ(nullptr, collection->GetConfigByAssetPath("none.png"));
    EXPECT_TRUE(log.Contains(LogType::Log, R"([ResMgr] bundlePath : "none.ab" config missing!)"));
    EXPECT_TRUE(log.Contains(LogType::Log, R"([ResMgr] assetpath : "none.png" config missing!)"));

    struct Case {
        const char* what;
        const char* json;
        // The repeated value, expected at the end of the error text.
        const char* key;
    };
    // In the second case the bundle paths differ and only the asset path "p" repeats, so the
    // refusal must come from the asset index.
    const Case repeats[] = {
        {"bundle path", R"({"manifiest": [{"path": "a.ab"}, {"path": "a.ab"}]})", "a.ab"},
        {"asset path",
         R"({"manifiest": [{"path": "a.ab", "assetsPath": ["p"]}, {"path": "b.ab", "assetsPath": ["p"]}]})",
         "p"},
    };
    for (const Case& c : repeats) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(AssetBundleConfigCollection::Create(c.json, &error));
        EXPECT_EQ(std::string("An item with the same key has already been added. Key: ") + c.key, error);
    }
    EXPECT_FALSE(AssetBundleConfigCollection::Create("{\"manifiest\": 3}", &error));
}

TEST(AssetBundleConfigTest, ToJsonThenFromJsonKeepsTheListNotTheIndexes) {
    AssetBundleConfigCollection collection;
    collection.AddAssetBundleConfig({"ui.ab", {"x.png"}, "d41d", "ui.zip", 2048, true, 3});
    collection.AddAssetBundleConfig({"map.ab", {}, "", "", 1, false, 0});
    const std::string json = AssetBundleConfigCollection::ToJson(collection);
    // Position 0 means the output starts with this text; the check covers the field order and the
    // first entry, not the rest.
    EXPECT_EQ(
        0u,
        json.find(R"({"manifiest":[{"path":"ui.ab","assetsPath":["x.png"],"md5":"d41d","zipPath":"ui.zip",)"
                  R"("size":2048,"isInBase":true,"priority":3},)"))
        << json;
    const auto back = AssetBundleConfigCollection::FromJson(json);
    ASSERT_TRUE(back);
    ASSERT_EQ(2u, back->manifiest.size());
    EXPECT_EQ(collection.manifiest[0].ToString(), back->manifiest[0].ToString());
    // Checked separately because ToString leaves the priority out, so the comparison above can't
    // notice its loss.
    EXPECT_EQ(3, back->manifiest[0].priority);
    EXPECT_EQ(nullptr, back->GetConfigByBundlePath("ui.ab")) << "no indexes without Create";
}

// The tester works in the process's working folder.
class WorkingFolder {
  public:
    // The old folder is stored in the initializer list, before the body switches; reading it
    // afterwards would make the destructor restore the wrong one.
    explicit WorkingFolder(const std::filesystem::path& path) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingFolder() { std::filesystem::current_path(previous_); }

  private:
    std::filesystem::path previous_;
};

TEST(CatalogLoaderTesterTest, TheRoundTripWritesABinaryCatalogWithEveryPrimaryKey) {
    testsupport::TempFolder folder;
    const std::string json =
        engine::ContentCatalog::Write({{"b/ui.bundle",
                                        "NRAssetBundleProvider",
                                        {"ui.bundle"},
                                        {},
                                        nullptr,
                                        engine::EngineTypes::AssetBundleResource()},
                                       {"ui/a.txt",
                                        "NRBundledAssetProvider",
                                        {"assets/ui/a.txt", engine::ResourceKey::Int32(3)},
                                        {"ui.bundle"},
                                        nullptr,
                                        engine::EngineTypes::TextAsset()},
                                       {"ui/b.png",
                                        "NRBundledAssetProvider",
                                        {"assets/ui/b.png"},
                                        {"ui.bundle"},
                                        nullptr,
                                        engine::EngineTypes::Sprite()}});
    folder.Write("catalog_server.json", json);
    // The tester has to replace an existing output file, as the catalog is read back from this
    // same name below.
    folder.Write("custom_catalog.bytes", "stale bytes");
    // Declared after the temporary folder, so it is destroyed first and the process leaves that
    // folder before its owner goes away.
    WorkingFolder inside(folder.Path());
    engine::LogCapture log;
    ASSERT_TRUE(CatalogUtility::CatalogLoaderTester::DoSerializeTest());
    // The measured times vary from run to run, so only the start and the unit of each line are
    // compared.
    for (const char* step : {"Read original used time ", "Write file used time ", "Read file used time "}) {
        bool found = false;
        for (const auto& line : log.Lines())
            found |= line.type == LogType::Log && line.text.starts_with(step) && line.text.ends_with(" ms");
        EXPECT_TRUE(found) << step;
    }
    const auto bytes = engine::ReadFile(folder.Path() / "custom_catalog.bytes");
    ASSERT_TRUE(bytes);
    BinaryReader reader(*bytes);
    std::string error;
    const auto map = CustomCatalogSerializer::CustomDeserializeStream(reader, &error);
    ASSERT_TRUE(map) << error;
    // These are the first keys of the entries, not their paths such as "ui/a.txt"; the first key
    // is what comes back as the primary key.
    for (const char* key : {"ui.bundle", "assets/ui/a.txt", "assets/ui/b.png"}) {
        SCOPED_TRACE(key);
        const auto locations = map->Find(std::string_view(key));
        ASSERT_TRUE(locations && !locations->empty());
        EXPECT_EQ(key, (*locations)[0]->PrimaryKey());
    }
    // The dependency was written as a key and must come back as a link to the bundle's own
    // location.
    const auto asset = map->Find(std::string_view("assets/ui/b.png"));
    ASSERT_EQ(1u, (*asset)[0]->Dependencies().size());
    EXPECT_EQ("ui.bundle", (*asset)[0]->Dependencies()[0]->PrimaryKey());
}

// Compares the password's length only, not its bytes, and fixes the read buffer at 8192.
TEST(EncryptBundleStreamTest, ThePasswordStartsAsTheBuildsSixBytes) {
    EXPECT_EQ(EncryptBundleStream::kPasswordBytes, EncryptBundleStream::password.size());
    EXPECT_EQ(8192u, EncryptBundleStream::ReadBufferSize);
}

}  // namespace
}  // namespace QV::Asset
