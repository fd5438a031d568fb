/*
 * Runs Lua `require` calls against a real bundle and checks which script copy is found, what gets
 * logged and how often the bundle is opened. SetUp packs two modules, each returning a `from`
 * field with its own path. A test then calls MakeEnv, which joins a new loader to a new
 * interpreter, and reads `from` through FromOf to learn which copy answered. Loaded bundles and
 * the log type are process-wide, so TearDown resets both. Scripts added later reach a test only
 * after another PackInto, which writes to the same bundle path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "binding/LuaRef.h"
#include "engine/content/Application.h"
#include "engine/content/AtomicFile.h"
#include "engine/content/Bundle.h"
#include "engine/core/Log.h"
#include "frame/base/FrameHooks.h"
#include "frame/log/QVLog.h"
#include "frame/script/LuaAssetBundleLoader.h"
#include "frame/tests/script/ScriptBundle.h"

namespace QV {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMissing = "[LuaAssetBundleLoader:Load] Error! Lua is missing, luaScriptPath: ";
constexpr std::string_view kOpenFailed = "[LuaAssetBundleLoader:Load] Load Lua AssetBundle Failed : ";

class LuaAssetBundleLoaderTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        scripts.AddScript("app/ui/login", "return {from = 'app/ui/login'}");
        scripts.AddScript("configs/items", "return {from = 'configs/items'}");
        bundlePath = scripts.PackInto(scripts.Root() / "out").string();
    }
    // Clears what would leak into the next test: bundles left open, and the log type, which the
    // Dispose test raises to 3. The interpreter is still alive here and closes when the fixture is
    // destroyed.
    void TearDown() override {
        loader.reset();
        engine::Bundle::UnloadAll(true);
        QVLog::SetLogType(2);
    }

    // A fresh interpreter whose only loader is a new game loader over bundlePath.
    binding::LuaEnv& MakeEnv() {
        // Kept in the fixture as well as handed to the interpreter, so a test can read
        // BundleOpenCount or call Dispose while scripts still use the same loader.
        loader = std::make_shared<LuaAssetBundleLoader>(bundlePath);
        env = std::make_unique<binding::LuaEnv>();
        env->AddLoader(LuaLoaderBase::ToModuleLoader(loader));
        return *env;
    }
    // Needs MakeEnv first. The name is pasted between single quotes in Lua source, so it must hold
    // no quote or backslash. `require` caches by the exact name given, so two spellings of one
    // module both reach the loader.
    std::string FromOf(const std::string& module) {
        env->DoString("result = require('" + module + "').from");
        return env->Global().Get<std::string>("result");
    }

    test::ScriptBundle scripts;
    std::string bundlePath;
    std::shared_ptr<LuaAssetBundleLoader> loader;
    // Declared last, so it is destroyed first, after TearDown has already run.
    std::unique_ptr<binding::LuaEnv> env;
};

TEST_F(LuaAssetBundleLoaderTest, NamesAreLowerCasedAndFoundFromTheRootAppOrConfigs) {
    MakeEnv();
    struct Case {
        const char* required;
        const char* from;
    };
    const Case cases[] = {
        {"app/ui/login", "app/ui/login"},  // from the script root
        {"App/UI/Login", "app/ui/login"},  // lower-cased
        {"ui/login", "app/ui/login"},      // relative to app/
        {"items", "configs/items"},        // relative to configs/
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.required);
        EXPECT_EQ(c.from, FromOf(c.required));
    }
}

TEST_F(LuaAssetBundleLoaderTest, RootCopyWinsOnceAdded) {
    MakeEnv();
    EXPECT_EQ("app/ui/login", FromOf("ui/login"));
    // Disposing unloads the open bundle, which would otherwise keep serving the old contents.
    // Dropping the interpreter also drops its `package.loaded` cache, where `ui/login` is already
    // stored.
    loader->Dispose();
    env.reset();

    scripts.AddScript("ui/login", "return {from = 'ui/login'}");
    scripts.PackInto(scripts.Root() / "out");
    MakeEnv();
    EXPECT_EQ("ui/login", FromOf("ui/login"));
    // The full path still reaches the copy under app/, so the new root script shadows only the
    // short name.
    EXPECT_EQ("app/ui/login", FromOf("app/ui/login"));
}

// Lua's usual reading of dots as folders does not apply: `app.ui.login` is looked up as it stands
// and is not found, although `app/ui/login` exists. The bundle itself opened, so only the
// missing-script message may appear.
TEST_F(LuaAssetBundleLoaderTest, DotsAreNotSlashesAndAMissingModuleIsLoggedByName) {
    MakeEnv();
    engine::LogCapture log;
    EXPECT_THROW(env->DoString("require('app.ui.login')"), binding::LuaException);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, std::string(kMissing) + "app.ui.login"));
    EXPECT_FALSE(log.Contains(kOpenFailed));
}

TEST_F(LuaAssetBundleLoaderTest, UnreadableBundleLogsTheOpenFailureAtEveryRequireThenRecovers) {
    // The good bytes are read before the file is overwritten, so the same path can be repaired
    // later in the test.
    const std::string good = *engine::ReadFile(bundlePath);
    testsupport::TempFolder other;
    other.Write("broken.bundle", "QVBUNDLE this is not a bundle");
    fs::copy_file(other.Path() / "broken.bundle", bundlePath, fs::copy_options::overwrite_existing);
    MakeEnv();
    engine::LogCapture log;
    // A failed `require` leaves nothing in `package.loaded`, so the second round reaches the
    // loader again instead of repeating a cached result.
    for (int i = 0; i < 2; ++i) EXPECT_THROW(env->DoString("require('ui/login')"), binding::LuaException);

    size_t failures = 0;
    for (const auto& line : log.Lines())
        if (line.type == engine::LogType::Error && line.text == std::string(kOpenFailed) + bundlePath)
            ++failures;
    EXPECT_EQ(2u, failures);
    EXPECT_FALSE(log.Contains(kMissing));
    // The count covers attempts, including failed ones: two requires on the broken file give 2.
    EXPECT_EQ(2, loader->BundleOpenCount());

    // Each load tries the file again.
    other.Write("good.bundle", good);
    fs::copy_file(other.Path() / "good.bundle", bundlePath, fs::copy_options::overwrite_existing);
    // The same loader and interpreter go on after the repair; no new MakeEnv is needed.
    EXPECT_EQ("app/ui/login", FromOf("ui/login"));
}

TEST_F(LuaAssetBundleLoaderTest, OpensTheBundleOnceForManyRequires) {
    MakeEnv();
    // Clearing `package.loaded` sends all 50 rounds through the loader. Without that, rounds 2 to
    // 50 would be answered from Lua's cache and the open count would prove nothing.
    env->DoString(R"(
        for i = 1, 50 do
            package.loaded['ui/login'] = nil
            assert(require('ui/login').from == 'app/ui/login')
        end)");
    EXPECT_EQ(1, loader->BundleOpenCount());
    // The open bundle serves later requires even once its file is gone.
    fs::remove(bundlePath);
    EXPECT_EQ("configs/items", FromOf("items"));
    EXPECT_EQ(1, loader->BundleOpenCount());
    // Each script's asset went once its bytes were copied: the bundle holds none of them.
    ASSERT_EQ(1u, engine::Bundle::AllLoadedBundles().size());
    EXPECT_EQ(0u, engine::Bundle::AllLoadedBundles()[0]->LoadedAssetCount());
}

TEST_F(LuaAssetBundleLoaderTest, ErrorsInAModuleNameItAsRequired) {
    // Adding a script under an existing name replaces its text at the next PackInto. The error
    // stands on the second line of the module, hence the 2 in the expected message.
    scripts.AddScript("app/ui/login", "local x = 1\nerror('boom')\n");
    scripts.PackInto(scripts.Root() / "out");
    MakeEnv();
    try {
        env->DoString("require('ui/login')");
        FAIL() << "the module's error was lost";
    } catch (const binding::LuaException& e) {
        EXPECT_NE(std::string::npos, e.Message().find("ui/login:2: boom")) << e.Message();
    }
}

TEST_F(LuaAssetBundleLoaderTest, DisposeLogsAndUnloadsTheBundleWithItsAssets) {
    MakeEnv();
    EXPECT_EQ("app/ui/login", FromOf("ui/login"));
    ASSERT_EQ(1u, engine::Bundle::AllLoadedBundles().size());
    // Set before Dispose because the line it writes is of type Log; TearDown puts the type back to
    // 2.
    QVLog::SetLogType(3);
    engine::LogCapture log;
    loader->Dispose();
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "LuaAssetBundleLoader Dispose"));
    EXPECT_TRUE(engine::Bundle::AllLoadedBundles().empty());
    EXPECT_TRUE(loader->SearchPaths().empty());

    // A disposed loader never takes the bundle's name again: its interpreter may still run until it closes.
    std::string name = "ui/login";
    EXPECT_FALSE(loader->LoadAPI(name));
    EXPECT_TRUE(engine::Bundle::AllLoadedBundles().empty());
    loader->Dispose();  // again: nothing left to unload
}

TEST_F(LuaAssetBundleLoaderTest, ReadsThePackagedCopyAndIgnoresOnePlantedInThePersistentFolder) {
    testsupport::TempFolder app;
    const fs::path package = app.Path() / "package";
    const fs::path data = app.Path() / "data";
    // The application folders must be set before the default-constructed loader below, which takes
    // its path from StreamingAssetsPath.
    ASSERT_TRUE(engine::Application::Configure(package, data, {}));
    FrameHooks::Current() = {};
    scripts.PackInto(package / "streaming/assetbundles");
    // Packed after the package copy, so the same module name returns different text in the two
    // folders. Reading the data folder by mistake would yield `planted`.
    scripts.AddScript("app/ui/login", "return {from = 'planted'}");
    scripts.PackInto(data / "assetbundles");

    LuaAssetBundleLoader packaged;
    EXPECT_EQ(engine::Application::StreamingAssetsPath() + "/" +
                  std::string(LuaAssetBundleLoader::LuaBundleRelativePath),
              packaged.AssetBundlePath());
    std::string name = "ui/login";
    const std::optional<std::string> bytes = packaged.LoadAPI(name);
    ASSERT_TRUE(bytes);
    // LoadAPI hands back the script's source text as it was added; nothing is run here.
    EXPECT_EQ("return {from = 'app/ui/login'}", *bytes);
}

}  // namespace
}  // namespace QV
