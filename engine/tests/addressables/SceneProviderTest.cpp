/*
 * Tests loading and unloading scenes through Addressables, from a file in the package and from an
 * asset inside a bundle. Each test adds locations to a map that the fixture has registered, starts
 * a load, and runs a player frame before it looks at the handle and at the nodes in the player's
 * world. Addressables, the async queue, the loaded bundles and Scenes hold static state, so the
 * fixture clears them after each test.
 */
#include "engine/addressables/SceneProvider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/addressables/Addressables.h"
#include "engine/addressables/BundleProvider.h"
#include "engine/content/Application.h"
#include "engine/content/BundleWriter.h"
#include "engine/core/AsyncQueue.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "tools/testsupport/TempFolder.h"

namespace engine {
namespace {

// A scene with a single root node. The tests look for that node by name in the world to tell
// whether the scene is really there.
std::string SceneText(const std::string& name, const std::string& root) {
    return R"({"name": ")" + name + R"(", "nodes": [{"name": ")" + root + R"("}]})";
}

class SceneProviderTest : public testing::Test {
  protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        // The package scene is addressed by the bare name "hud", without the folder and the
        // .scene.json ending that its file has.
        folder.Write("pkg/scenes/hud.scene.json", SceneText("hud", "Hud"));
        Application::Configure(folder.Path() / "pkg", folder.Path() / "data", {});
        Scenes::Reset();
        player = std::make_unique<Player>();
        Addressables::AddResourceProvider(std::make_shared<BundleProvider>());
        map = std::make_shared<ResourceLocationMap>("scenes");
        // The map is shared, not handed over, so locations that AddScene puts in later are visible
        // to Addressables.
        Addressables::AddResourceLocator(map);

        BundleWriter writer("maps.bundle");
        writer.AddAsset("maps/battle.scene.json", "scene", SceneText("maps/battle", "Battlefield"));
        // An asset that is present but of another type, for the case where the bundle holds the
        // name and it is still no scene.
        writer.AddAsset("notes.txt", "text", "not a scene");
        // A failed assertion in SetUp keeps the test body from running, so no test starts without
        // its bundle.
        ASSERT_TRUE(writer.WriteToFile(folder.Path() / "maps.bundle"));
        bundle =
            std::make_shared<ResourceLocation>("maps.bundle", (folder.Path() / "maps.bundle").string(),
                                               "engine.BundleProvider", EngineTypes::AssetBundleResource());
    }
    // Some tests expect no loaded bundles or tracked operations at their end, so anything left
    // behind would show up in a later test. The player is destroyed here explicitly, before Scenes
    // is reset.
    void TearDown() override {
        Addressables::Reset();
        AsyncQueue::Clear();
        Bundle::UnloadAll(true);
        player.reset();
        Scenes::Reset();
        Log::SetConsoleEnabled(true);
    }
    // Without dependencies the id names a package scene; with a bundle among them it names an
    // asset in that bundle. Key and id are separate, so a scene can be requested under a name its
    // bundle does not use.
    void AddScene(const std::string& key, const std::string& id, std::vector<LocationPtr> dependencies = {}) {
        map->Add(key,
                 {std::make_shared<ResourceLocation>(key, id, std::string(SceneProvider::kProviderId),
                                                     EngineTypes::SceneInstance(), std::move(dependencies))});
    }
    void Frame() { player->RunFrame(0.02); }

    // Declared first and so destroyed last: the files stay on disk until the other members are
    // gone.
    testsupport::TempFolder folder;
    std::unique_ptr<Player> player;
    std::shared_ptr<ResourceLocationMap> map;
    LocationPtr bundle;
};

// Neither the load nor the unload takes effect before a frame has run. Unloading also gives up the
// load's handle, so the test releases only the unload handle and still ends with no tracked
// operations.
TEST_F(SceneProviderTest, PackageSceneUnloadsWithAutoRelease) {
    AddScene("hud", "hud");
    const OperationHandle load = Addressables::LoadSceneAsync("hud", LoadMode::Additive);
    int destroyed = 0;
    // Counts how often the load operation is destroyed: still 0 right after the unload is
    // requested, and exactly 1 once the frame has finished it.
    load.OnDestroyed([&](const OperationHandle&) { ++destroyed; });
    EXPECT_EQ(nullptr, player->GetWorld().FindNode("Hud"));
    Frame();
    ASSERT_EQ(OperationStatus::Succeeded, load.Status());
    const auto scene = load.Result().As<SceneInstance>();
    ASSERT_TRUE(scene);
    EXPECT_EQ("hud", scene->Name());
    EXPECT_NE(0, scene->Handle());
    EXPECT_NE(nullptr, player->GetWorld().FindNode("Hud"));

    const OperationHandle unload = Addressables::UnloadSceneAsync(load);
    EXPECT_EQ(0, destroyed);
    Frame();
    EXPECT_EQ(OperationStatus::Succeeded, unload.Status());
    EXPECT_EQ(1, destroyed);
    EXPECT_FALSE(load.IsValid());
    EXPECT_EQ(nullptr, player->GetWorld().FindNode("Hud"));
    unload.Release();
    EXPECT_EQ(0u, Addressables::TrackedOperationCount());
}

// Loaded with the default mode, the scene becomes the active one, which the additive tests do not
// ask for.
TEST_F(SceneProviderTest, BundleSceneComesFromTheBundlesSceneAsset) {
    AddScene("assets/maps/battle.scene.json", "maps/battle.scene.json", {bundle});
    const OperationHandle load = Addressables::LoadSceneAsync("assets/maps/battle.scene.json");
    Frame();
    ASSERT_EQ(OperationStatus::Succeeded, load.Status()) << load.Error().message;
    EXPECT_EQ("maps/battle", Scenes::ActiveSceneName());
    EXPECT_NE(nullptr, player->GetWorld().FindNode("Battlefield"));

    // engine::Scenes keeps the active scene: the unload fails, and the handle is released all the same.
    const OperationHandle unload = Addressables::UnloadSceneAsync(*load.Result().As<SceneInstance>());
    Frame();
    EXPECT_EQ(OperationStatus::Failed, unload.Status());
    EXPECT_FALSE(load.IsValid());
    EXPECT_TRUE(Bundle::AllLoadedBundles().empty());  // the scene's bundle load went with it
}

// With the last argument false the load succeeds with the scene prepared but not placed in the
// world, and its handle stays 0 until Activate is called. No further frame is needed after that
// call.
TEST_F(SceneProviderTest, ActivationCanWaitForTheCaller) {
    AddScene("hud", "hud");
    const OperationHandle load = Addressables::LoadSceneAsync("hud", LoadMode::Additive, false);
    Frame();
    ASSERT_EQ(OperationStatus::Succeeded, load.Status());
    // A copy on purpose: activating it must also show in the result that the load's handle still
    // holds.
    const SceneInstance scene = *load.Result().As<SceneInstance>();
    EXPECT_FALSE(scene.IsActivated());
    EXPECT_EQ(0, scene.Handle());
    EXPECT_EQ(nullptr, player->GetWorld().FindNode("Hud"));
    EXPECT_TRUE(scene.Activate());
    EXPECT_NE(nullptr, player->GetWorld().FindNode("Hud"));
    EXPECT_NE(0, load.Result().As<SceneInstance>()->Handle());  // copies share the activation
}

TEST_F(SceneProviderTest, SceneThatCannotBeFoundFails) {
    AddScene("notes", "notes.txt", {bundle});
    AddScene("absent", "absent.scene.json", {bundle});
    AddScene("nofile", "nofile");
    struct Case {
        std::string key;
        std::string error;
    };
    // The failures come from different steps: an asset of the wrong type, a name that no bundle
    // among the dependencies holds, a package scene without a file, and a key without any
    // location.
    const Case cases[] = {
        {"notes", "is no scene"},
        {"absent", "no bundle among the dependencies holds scene 'absent.scene.json'"},
        {"nofile", "cannot load scene 'nofile'"},
        {"unknown", "no location for key 'unknown' of type engine.SceneInstance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const OperationHandle load = Addressables::LoadSceneAsync(c.key, LoadMode::Additive);
        // Waiting completes the load without a frame. It returns true even though the load failed,
        // so the outcome has to be read from the status.
        EXPECT_TRUE(load.WaitForCompletion());
        EXPECT_EQ(OperationStatus::Failed, load.Status());
        EXPECT_NE(std::string::npos, load.Error().message.find(c.error)) << load.Error().message;
    }
}

}  // namespace
}  // namespace engine
