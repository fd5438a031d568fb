#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/addressables/Addressables.h"
#include "engine/addressables/ResourceLocation.h"
#include "engine/addressables/ResourceLocator.h"
#include "engine/addressables/ResourceProvider.h"
#include "engine/content/Application.h"
#include "engine/content/Bundle.h"
#include "engine/content/BundleWriter.h"
#include "engine/core/AsyncQueue.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/TypeRegistry.h"
#include "frame/base/FrameHooks.h"
#include "frame/base/GameConst.h"
#include "frame/script/LuaLoader.h"
#include "frame/script/LuaSrcLoader.h"
#include "frame/script/UIFrameworkLoader.h"
#include "tools/testsupport/TempFolder.h"

namespace QV {
namespace {

namespace fs = std::filesystem;
// The file name the loaders look for. Tests put a bundle of this name under the shipped root, the
// writable root, or both, to see which one is opened.
constexpr const char* kBundleName = "assets-artsres-luabytes@1_assets_all.bundle";

// Stores each module as a text asset at "Assets/artsres/luabytes/<module>.lua.bytes". Module names
// may contain folders, such as "configs/x", and the missing parent folders of the bundle file are
// created.
void WriteScriptBundle(const fs::path& file,
                       const std::vector<std::pair<std::string, std::string>>& scripts) {
    engine::BundleWriter writer(file.filename().string());
    for (const auto& [module, source] : scripts)
        writer.AddAsset("Assets/artsres/luabytes/" + module + ".lua.bytes", "text", source);
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(writer.WriteToFile(file));
}

// A package folder at <temp>/launcher/apps/package, so the launcher folder is two above it.
class DevLoadersTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        package_ = temp_.Path() / "launcher/apps/package";
        for (const char* sub : {"resources", "scenes", "streaming"}) fs::create_directories(package_ / sub);
        // Paths are set before any loader is built, so the launcher folder and the bundle location
        // resolve inside the temporary folder.
        ASSERT_TRUE(engine::Application::Configure(package_, temp_.Path() / "data", {}));
        FrameHooks::Current() = {};
    }
    // Undoes what a test may have changed for the whole process. Bundles are unloaded as well, so
    // a later loader has to open its own file.
    void TearDown() override {
        FrameHooks::Current() = {};
        GameConst::SetStreamingtLoadPath(engine::Application::StreamingAssetsPath());
        GameConst::SetPersistenceLoadPath(engine::Application::PersistentDataPath());
        engine::Bundle::UnloadAll(true);
    }

    fs::path StreamingBundle() const { return package_ / "streaming/assetbundles" / kBundleName; }

    testsupport::TempFolder temp_;
    fs::path package_;
    engine::LogCapture log_;
};

TEST_F(DevLoadersTest, SourceLoaderAnswersFromTheBundleWithoutAProjectAndPrefersProjectFilesWithOne) {
    WriteScriptBundle(StreamingBundle(), {{"m", "return 'bundle m'"}, {"only", "return 'bundle only'"}});
    {
        LuaSrcLoader loader;
        // Load takes its argument by reference, so a named string is needed here and not a
        // literal.
        std::string name = "m";
        EXPECT_EQ("return 'bundle m'", loader.Load(name).value_or("<none>"));
        EXPECT_TRUE(loader.SearchPaths().empty());
        loader.Dispose();
    }
    // Names a project folder that does not exist yet. The config alone must not switch the loader
    // to project files.
    temp_.Write("launcher/ProjectConfig.json",
                R"({"ProjectPath": ")" + (temp_.Path() / "project").string() + "\"}");
    {
        LuaSrcLoader loader;  // the project folder is not there yet
        EXPECT_TRUE(loader.SearchPaths().empty());
    }
    temp_.Write("project/NREngine/Assets/lua/m.lua", "return 'project m'");
    temp_.Write("project/NREngine/Assets/lua/configs/c.lua", "return 'project c'");
    temp_.Write("project/NREngine/Assets/Battle/LuaScript/s.lua", "return 'project s'");
    // Drops the lines of the two earlier loaders, so the warning checked below can only come from
    // the next one.
    log_.Clear();
    LuaSrcLoader loader;
    const std::string assets = (temp_.Path() / "project/NREngine/Assets").string();
    EXPECT_TRUE(log_.Contains(engine::LogType::Warning, "[LuaSrcLoader] 使用工程中的源码\nassetsPath:" +
                                                            assets + "\nluaRootPath:" + assets + "/lua"));
    // Module m exists in both places and the project wins; c and s are found in the configs and
    // LuaScript folders by bare name; "only" has no project file and falls back to the bundle.
    const std::pair<const char*, const char*> cases[] = {
        {"m", "return 'project m'"},
        {"c", "return 'project c'"},
        {"s", "return 'project s'"},
        {"only", "return 'bundle only'"},
    };
    for (const auto& [module, expected] : cases) {
        std::string name = module;
        EXPECT_EQ(expected, loader.Load(name).value_or("<none>")) << module;
    }
    // Two levels up from launcher/apps/package is launcher, returned with a trailing slash.
    EXPECT_EQ((temp_.Path() / "launcher").string() + "/", LuaSrcLoader::LauncherRootPath());
    loader.Dispose();
    EXPECT_TRUE(loader.SearchPaths().empty());
}

TEST_F(DevLoadersTest, OlderLoaderSearchesConfigsThenAppThenRootAndLogsMisses) {
    const fs::path ro = temp_.Path() / "ro";
    const fs::path rw = temp_.Path() / "rw";
    GameConst::SetStreamingtLoadPath(ro.string());
    GameConst::SetPersistenceLoadPath(rw.string());
    {
        // Both roots are set but empty, so every attempt to open the bundle fails.
        LuaLoader loader;  // no bundle anywhere
        std::string path = "x";
        EXPECT_FALSE(loader.LoadLuaScriptText(path));
        const std::string failed =
            "[LuaLoader:LoadLuaByAssetBundle] load lua asset bundle failed: " + ro.string() +
            std::string(LuaLoader::LuaBundleRelativePath);
        size_t opens = 0;
        // The comparison adds 1 for each matching line, which counts how often the same open
        // failed.
        for (const auto& line : log_.Lines()) opens += line.text == failed;
        EXPECT_EQ(3u, opens);  // once per search path
        EXPECT_TRUE(log_.Contains(engine::LogType::Error,
                                  "[LuaLoader:LoadLuaScriptText] Error! Lua is missing, scriptPath: x.lua"));
    }
    // Duplicates under different folders show the search order: x exists in the root and in
    // configs, y in the root and in app.
    WriteScriptBundle(
        ro / "assetbundles" / kBundleName,
        {{"x", "root"}, {"configs/x", "configs"}, {"app/y", "app"}, {"y", "root y"}, {"ui/z", "z"}});
    LuaLoader loader;
    std::string x = "x";
    // "configs/x" is tried before the root's "x".
    EXPECT_EQ("configs", loader.LoadLuaScriptText(x).value_or("<none>"));
    std::string y = "y";
    // There is no "configs/y", so the search moves on and finds "app/y" before the root's "y".
    EXPECT_EQ("app", loader.LoadLuaScriptText(y).value_or("<none>"));
    std::string upper = "UI/Z";
    EXPECT_EQ("z", loader.LoadLuaScriptText(upper).value_or("<none>"));
    // The caller's string is changed too: the name was lower-cased in place before the lookup.
    EXPECT_EQ("ui/z", upper);
    EXPECT_FALSE(loader.DoLoadLuaScriptText("UI/Z"));  // as given: no such asset
    loader.Dispose();
    EXPECT_TRUE(loader.SearchPaths().empty());
    // The asset is still in the bundle file, but with no search paths left the disposed loader
    // finds nothing.
    EXPECT_FALSE(loader.DoLoadLuaScriptText("x"));
}

TEST_F(DevLoadersTest, OlderLoaderOpensTheReadWriteCopyOnlyWhenTheContentUpdaterVouchesForIt) {
    const fs::path ro = temp_.Path() / "ro";
    const fs::path rw = temp_.Path() / "rw";
    GameConst::SetStreamingtLoadPath(ro.string());
    GameConst::SetPersistenceLoadPath(rw.string());
    WriteScriptBundle(ro / "assetbundles" / kBundleName, {{"x", "shipped"}});
    WriteScriptBundle(rw / "assetbundles" / kBundleName, {{"x", "planted"}});
    {
        LuaLoader loader;
        // The writable copy exists as well, but no hook has been set, so the shipped one is used.
        EXPECT_EQ("shipped", loader.DoLoadLuaScriptText("x").value_or("<none>"));
    }
    // Closes the shipped bundle, so the next loader cannot be answered from the one already open.
    engine::Bundle::UnloadAll(true);
    // Given a path relative to the content root, the hook answers with the full path of the file
    // to open, here the one under rw.
    FrameHooks::Current().hotUpdateLoadPath = [&](const std::string& relative) {
        return (rw / relative).string();  // verified
    };
    LuaLoader loader;
    EXPECT_EQ("planted", loader.DoLoadLuaScriptText("x").value_or("<none>"));
}

TEST_F(DevLoadersTest, OlderLoaderLocalHelpersReadFilesByTheirEndings) {
    // Two files that differ only in their ending and content, so the text returned tells which
    // ending a helper added.
    temp_.Write("local/a/b.lua", "text");
    temp_.Write("local/a/b.lua.bytes", "bytes");
    const std::string pre = (temp_.Path() / "local").string();
    EXPECT_EQ("text", LuaLoader::LoadLuaByLocalText(pre, "a/b").value_or("<none>"));
    EXPECT_EQ("bytes", LuaLoader::LoadLuaByLocalByte(pre, "a/b").value_or("<none>"));
    EXPECT_FALSE(LuaLoader::LoadLuaByLocalText(pre, "a/none"));
    // The two names differ only in the "lockstep" folder, and that alone decides the answer.
    EXPECT_TRUE(LuaLoader::IsLockStepLua("battle/lockstep/core"));
    EXPECT_FALSE(LuaLoader::IsLockStepLua("battle/core"));
    EXPECT_FALSE(LuaLoader::IsStaticLua("app/init/main"));
}

TEST_F(DevLoadersTest, FrameworkFileLoaderStripsAByteOrderMarkAndRenamesTheChunk) {
    struct BomCase {
        std::string bytes;
        std::string expected;
    };
    // Only the complete three-byte mark is removed: a file with nothing else gives an empty text,
    // not a miss, and two of the three bytes are kept as they are. In these literals a hex escape
    // swallows all hex digits that follow, so text beginning with a digit or a to f would need a
    // split string.
    const BomCase cases[] = {
        {"\xEF\xBB\xBFreturn 1", "return 1"},
        {"\xEF\xBB\xBF", ""},
        {"\xEF\xBB", "\xEF\xBB"},
        {"return 2", "return 2"},
    };
    const std::string prefix = (temp_.Path() / "ui").string();
    UIFramework::UIFrameworkLoader loader(prefix);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const std::string module = "m" + std::to_string(i);
        temp_.Write("ui/" + module + ".lua.txt", cases[i].bytes);
        std::string name = module;
        EXPECT_EQ(cases[i].expected, loader.Load(name).value_or("<none>"));
        // After a successful load the name holds the full path of the file that was read, while a
        // miss, below, leaves it as it was.
        EXPECT_EQ(prefix + "/" + module + ".lua.txt", name);
    }
    temp_.Write("ui/a.b.lua.txt", "dotted");
    std::string dotted = "a.b";
    EXPECT_EQ("dotted", loader.Load(dotted).value_or("<none>"));  // the name is taken as it is
    std::string missing = "none";
    EXPECT_FALSE(loader.Load(missing));
    EXPECT_EQ("none", missing);
    // The missing module above is reported only by the empty result and adds no error to the log.
    EXPECT_EQ(0u, log_.Count(engine::LogType::Error));
}

// Completes each load with the text asset registered under its internal id, or fails it.
class TextProvider : public engine::ResourceProviderBase {
  public:
    // The id must equal the provider name given to each location in the test, since that is how a
    // location finds its provider.
    TextProvider() : ResourceProviderBase("Text") {}
    // Completes within the call, so a load needs no further frame. An id without an asset
    // completes as failed, with a message that names it.
    void Provide(const engine::ProvideHandle& handle) override {
        const std::string id = handle.Location()->InternalId();
        asked.push_back(id);
        const auto it = assets.find(id);
        if (it == assets.end())
            handle.Complete(nullptr, false, {"no asset " + id, handle.Location()});
        else
            handle.Complete(it->second.get(), true);
    }
    void Release(const engine::IResourceLocation* location, const engine::OperationResult&) override {
        released.push_back(location->InternalId());
    }
    // Shared pointers keep the assets alive here while the loader works with the raw pointers
    // handed out.
    std::map<std::string, std::shared_ptr<engine::Asset>> assets;
    std::vector<std::string> asked;
    std::vector<std::string> released;
};

TEST_F(DevLoadersTest, FrameworkAssetLoaderMapsDotsToFoldersHoldsOnlyItsFirstHandleAndLogsMisses) {
    engine::Player player;
    auto provider = std::make_shared<TextProvider>();
    engine::Addressables::AddResourceProvider(provider);
    auto map = std::make_shared<engine::ResourceLocationMap>("test");
    engine::Addressables::AddResourceLocator(map);
    // All three ids get a location, but gone.lua.txt gets no asset, so its request reaches the
    // provider and fails there.
    for (const std::string id :
         {"Lua/ui/shop/ShopView.lua.txt", "Lua/ui/main/MainPanel.lua.txt", "Lua/gone.lua.txt"}) {
        map->Add(id,
                 {std::make_shared<engine::ResourceLocation>(id, id, "Text", engine::EngineTypes::TextAsset(),
                                                             std::vector<engine::LocationPtr>{})});
    }
    provider->assets["Lua/ui/shop/ShopView.lua.txt"] =
        std::make_shared<engine::Asset>("ShopView", "text", "\xEF\xBB\xBFreturn 'shop'");
    provider->assets["Lua/ui/main/MainPanel.lua.txt"] =
        std::make_shared<engine::Asset>("MainPanel", "text", "main");
    {
        UIFramework::UIFrameworkAssetLoader loader("Lua/");
        std::string shop = "ui.shop.ShopView";
        // "ui.shop.ShopView" becomes "Lua/" + "ui/shop/ShopView" + ".lua.txt", and the byte order
        // mark of the asset is stripped from the result.
        EXPECT_EQ("return 'shop'", loader.Load(shop).value_or("<none>"));
        EXPECT_TRUE(loader.HandleHolden());
        std::string main = "ui.main.MainPanel";
        EXPECT_EQ("main", loader.Load(main).value_or("<none>"));
        // The second load gave its handle back as soon as the text was read, while the first is
        // still held.
        EXPECT_EQ(std::vector<std::string>{"Lua/ui/main/MainPanel.lua.txt"},
                  provider->released);  // not the first

        std::string emmy = "emmy_core";
        EXPECT_FALSE(loader.Load(emmy));
        // Still the two earlier requests: the loader turned this name down itself, and without
        // logging an error.
        EXPECT_EQ(2u, provider->asked.size());  // never asked for
        EXPECT_EQ(0u, log_.Count(engine::LogType::Error));

        std::string gone = "gone";
        EXPECT_FALSE(loader.Load(gone));
        EXPECT_TRUE(log_.Contains(engine::LogType::Error,
                                  "Load lua from path gone full name is Lua/gone.lua.txt failed"));
        loader.Dispose();
        EXPECT_FALSE(loader.HandleHolden());
    }
    // The first handle was given back exactly once, although the loader was both disposed and then
    // destroyed at the end of its block.
    EXPECT_EQ(
        1u, std::count(provider->released.begin(), provider->released.end(), "Lua/ui/shop/ShopView.lua.txt"));
    // Takes the provider and the location map of this test out of the static registry before the
    // next test.
    engine::Addressables::Reset();
    engine::AsyncQueue::Clear();
}

}  // namespace
}  // namespace QV
