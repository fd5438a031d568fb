/*
 * Loads small scene files from a temporary folder and checks which roots remain, which scene is
 * active and when components come and go. SceneFile gives every root a Beacon, which appends its
 * creation and destruction to the global moments list, so a test can compare one ordered record.
 * Scenes fill the world of the fixture's Player; roots retired by a load or unload go at the end
 * of a frame, so tests call RunFrame before they look at what is left. Scenes keeps its state
 * between tests, hence the Reset in both SetUp and TearDown.
 */
#include "engine/content/Scenes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/content/Application.h"
#include "engine/content/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "tools/testsupport/TempFolder.h"

namespace engine {
namespace {

std::vector<std::string> moments;

class Beacon : public Component {
  public:
    std::string id;
    void OnCreate() override { moments.push_back("create " + id); }
    void OnDestroy() override { moments.push_back("destroy " + id); }
    void OnUpdate() override {
        // An empty std::function throws when called, and just one test sets this one.
        if (onUpdate) onUpdate();
    }
    std::function<void()> onUpdate;
};
QV_DESCRIBE(Beacon, id)

std::string SceneFile(const std::string& name, const std::vector<std::string>& roots) {
    // A root "Map" becomes a node "Map" with a Beacon whose id is "Map" and one child named
    // "child". Names go in unescaped, so they must hold no quotes or backslashes.
    std::string nodes;
    for (const auto& root : roots) {
        if (!nodes.empty()) nodes += ",";
        nodes += R"({"name": ")" + root +
                 R"(", "components": [{"type": "ScenesTest.Beacon", "fields": {"id": ")" + root +
                 R"("}}], "children": [{"name": "child"}]})";
    }
    return R"({"name": ")" + name + R"(", "nodes": [)" + nodes + "]}";
}

std::vector<std::string> RootNames(World& world) {
    std::vector<std::string> names;
    for (Node* root : world.Roots()) names.push_back(root->Name());
    return names;
}

class ScenesTest : public testing::Test {
  protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        // The name has to match the "type" written by SceneFile, and must be registered before a
        // load meets it.
        ComponentRegistry::Register<Beacon>("ScenesTest.Beacon");
        folder.Write("scenes/launch.scene.json", SceneFile("launch", {"Launcher", "Canvas"}));
        folder.Write("scenes/world/map.scene.json", SceneFile("world/map", {"Map"}));
        folder.Write("scenes/hud.scene.json", SceneFile("hud", {"Hud"}));
        // The first node is sound and the second is not, so a test can see that "ok" is not left
        // behind.
        folder.Write(
            "scenes/broken.scene.json",
            R"({"name": "broken", "nodes": [{"name": "ok"}, {"name": "bad", "components": [{"type": "Nope"}]}]})");
        Application::Configure(folder.Path(), folder.Path() / "data", {});
        Scenes::Reset();
        moments.clear();
    }
    void TearDown() override {
        Scenes::Reset();
        Log::SetConsoleEnabled(true);
    }

    testsupport::TempFolder folder;
    // No test hands the player to Scenes, yet loads fill its world, so it must exist before the
    // first load.
    Player player;
};

TEST_F(ScenesTest, SingleLoadKeepsOnlyNodesMarkedToSurvive) {
    ASSERT_TRUE(Scenes::Load("launch"));
    EXPECT_EQ((std::vector<std::string>{"create Launcher", "create Canvas"}), moments);
    EXPECT_EQ("launch", Scenes::ActiveSceneName());
    const int launch = Scenes::ActiveSceneHandle();
    EXPECT_NE(0, launch);
    for (Node* root : player.GetWorld().Roots()) EXPECT_EQ(launch, root->SceneHandle());

    Node* appMain = Node::Create("@AppMain");
    appMain->SetSurvivesSceneLoads(true);
    Node::Create("RpcService")->SetSurvivesSceneLoads(true);
    Node::Create("stray");  // made by code, not marked
    moments.clear();

    ASSERT_TRUE(Scenes::Load("world/map", LoadMode::Single));
    EXPECT_EQ("world/map", Scenes::ActiveSceneName());
    EXPECT_NE(launch, Scenes::ActiveSceneHandle());
    player.RunFrame(0.016);  // retired roots go at the end of the frame
    EXPECT_EQ((std::vector<std::string>{"@AppMain", "RpcService", "Map"}), RootNames(player.GetWorld()));
    // The new scene is created before the old roots are destroyed, since those wait for the
    // frame's end. The list starts at "create Map" because moments was cleared after the first
    // load.
    EXPECT_EQ((std::vector<std::string>{"create Map", "destroy Launcher", "destroy Canvas"}), moments);
    EXPECT_EQ(Scenes::ActiveSceneHandle(), player.GetWorld().FindNode("Map/child")->SceneHandle());
}

TEST_F(ScenesTest, AdditiveLoadAddsAndUnloadRemovesOnlyThatScene) {
    ASSERT_TRUE(Scenes::Load("launch"));
    ASSERT_TRUE(Scenes::Load("hud", LoadMode::Additive));
    EXPECT_EQ("launch", Scenes::ActiveSceneName());
    const auto loaded = Scenes::LoadedScenes();
    ASSERT_EQ(2u, loaded.size());
    EXPECT_EQ("hud", loaded[1].name);
    EXPECT_EQ(loaded[1].handle, player.GetWorld().FindNode("Hud")->SceneHandle());

    LogCapture log;
    EXPECT_FALSE(Scenes::Unload("launch"));  // the active scene stays
    EXPECT_FALSE(Scenes::Unload("nowhere"));
    EXPECT_EQ(2u, log.Count(LogType::Warning));
    EXPECT_TRUE(Scenes::Unload("hud"));
    EXPECT_EQ(nullptr, player.GetWorld().FindNode("Hud"));  // deactivated at once
    player.RunFrame(0.016);
    EXPECT_EQ((std::vector<std::string>{"Launcher", "Canvas"}), RootNames(player.GetWorld()));
    EXPECT_EQ(1u, Scenes::LoadedScenes().size());
}

TEST_F(ScenesTest, AnAdditiveSceneCanBecomeTheActiveOne) {
    ASSERT_TRUE(Scenes::Load("hud", LoadMode::Additive));  // before any single load: no active scene yet
    EXPECT_EQ("", Scenes::ActiveSceneName());
    ASSERT_TRUE(Scenes::Load("world/map", LoadMode::Additive));
    const int hud = Scenes::GetSceneByName("hud").handle;
    EXPECT_NE(0, hud);
    EXPECT_EQ(0, Scenes::GetSceneByName("launch").handle);

    EXPECT_TRUE(Scenes::SetActiveScene("world/map"));
    EXPECT_EQ("world/map", Scenes::ActiveSceneName());
    EXPECT_FALSE(Scenes::SetActiveScene("launch"));
    EXPECT_EQ("world/map", Scenes::ActiveSceneName());
    ASSERT_EQ(2u, Scenes::LoadedScenes().size());
    // hud was loaded first but now stands at index 1: the active scene leads the list.
    EXPECT_EQ(hud, Scenes::LoadedScenes()[1].handle);

    LogCapture log;
    EXPECT_FALSE(Scenes::Unload("world/map")) << "now the active scene";
    EXPECT_TRUE(Scenes::Unload("hud"));
}

TEST_F(ScenesTest, FailedLoadLeavesTheWorldAsItWas) {
    ASSERT_TRUE(Scenes::Load("launch"));
    moments.clear();
    LogCapture log;
    EXPECT_FALSE(Scenes::Load("broken"));
    EXPECT_TRUE(log.Contains(LogType::Error, "unknown component type \"Nope\""));
    EXPECT_FALSE(Scenes::Load("missing"));
    // This path leads back to the real launch file, so the load fails on the name, not on a
    // missing file.
    EXPECT_FALSE(Scenes::Load("../scenes/launch"));
    // The frame gives any root retired by a failed load the chance to go before the check.
    player.RunFrame(0.016);
    EXPECT_EQ((std::vector<std::string>{"Launcher", "Canvas"}), RootNames(player.GetWorld()));
    EXPECT_TRUE(moments.empty());
    EXPECT_EQ("launch", Scenes::ActiveSceneName());
}

TEST_F(ScenesTest, ComponentOfTheOldSceneCanAskForTheLoad) {
    ASSERT_TRUE(Scenes::Load("launch"));
    auto* beacon = player.GetWorld().FindNode("Launcher")->GetComponent<Beacon>();
    bool loaded = false;
    // The load retires the very node whose update is running. The beacon pointer dangles once the
    // frame has ended, so it must not be used after RunFrame.
    beacon->onUpdate = [&] { loaded = Scenes::Load("world/map"); };
    player.RunFrame(0.016);  // the caller's node stays allocated until the frame ends
    EXPECT_TRUE(loaded);
    EXPECT_EQ((std::vector<std::string>{"Map"}), RootNames(player.GetWorld()));
}

}  // namespace
}  // namespace engine
