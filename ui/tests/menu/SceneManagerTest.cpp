/*
 * Checks how SceneManager merges, refuses and reports scene requests for a path. Callbacks append
 * to one list of strings, so a test sees both the outcomes and their order. Loads and unloads
 * finish over the following frames; until then the entry is marked loading or unLoading, and the
 * opposite request is refused.
 */
#include "ui/menu/SceneManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/World.h"
#include "ui/tests/menu/MenuSceneWorld.h"

namespace QV::UIFramework {
namespace {

class SceneManagerTest : public testing_support::MenuSceneTest {
  protected:
    SceneManager& scenes = SceneManager::Instance();
    std::vector<std::string> heard;

    // Copies the name and keeps a pointer to the fixture, so the callback can outlive the call but
    // not the test.
    SceneManager::Function Note(const std::string& who) {
        return [this, who](bool ok) { heard.push_back(who + (ok ? " ok" : " failed")); };
    }
    // Tells presence, not number: 1 however many nodes are called Hud. The count of loaded scenes
    // is what shows a single load.
    size_t Huds() { return player->GetWorld().FindNode("Hud") != nullptr ? 1u : 0u; }
    void Settle() {
        for (int i = 0; i < 3; ++i) Frame();
    }
};

TEST_F(SceneManagerTest, RequestsForOnePathShareOneLoadAndOneUnload) {
    scenes.LoadScene("hud", engine::LoadMode::Additive, Note("a"));
    scenes.LoadScene("hud", engine::LoadMode::Additive, Note("b"));
    EXPECT_TRUE(scenes.Find("hud")->loading);
    Settle();
    EXPECT_EQ((std::vector<std::string>{"a ok", "b ok"}), heard);
    EXPECT_EQ(1u, Huds());
    EXPECT_EQ(1u, engine::Scenes::LoadedScenes().size());  // one load for both

    scenes.LoadScene("hud", engine::LoadMode::Additive, Note("c"));  // loaded: at once
    EXPECT_EQ("c ok", heard.back());

    heard.clear();
    scenes.UnloadScene("hud", Note("u1"));
    scenes.UnloadScene("hud", Note("u2"));
    Settle();
    EXPECT_EQ((std::vector<std::string>{"u1 ok", "u2 ok"}), heard);
    EXPECT_EQ(0u, Huds());
    EXPECT_EQ(nullptr, scenes.Find("hud"));
    // No operation stays tracked after the unload, so the shared load has left no handle behind.
    EXPECT_EQ(0u, engine::Addressables::TrackedOperationCount());
}

TEST_F(SceneManagerTest, RefusedCallsAreLoggedAndCallNothing) {
    engine::LogCapture log;
    scenes.UnloadScene("hud", Note("never"));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, SceneManager::kNotLoaded));
    scenes.LoadScene("hud", engine::LoadMode::Additive, Note("load"));
    scenes.UnloadScene("hud", Note("never"));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "try to unload a scene(hud) that is loading"));
    Settle();
    scenes.UnloadScene("hud", Note("unload"));
    scenes.LoadScene("hud", engine::LoadMode::Additive, Note("never"));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "try to load a scene(hud) that is unloading"));
    Settle();
    // There is no entry from a refused call: it logs an error and drops its callback instead of
    // reporting failure.
    EXPECT_EQ((std::vector<std::string>{"load ok", "unload ok"}), heard);
}

TEST_F(SceneManagerTest, AFailedLoadRemovesTheEntryAndAFailedUnloadLeavesItLoaded) {
    scenes.LoadScene("missing", engine::LoadMode::Additive, Note("missing"));
    Settle();
    EXPECT_EQ(std::vector<std::string>{"missing failed"}, heard);
    EXPECT_EQ(nullptr, scenes.Find("missing"));

    // A single load becomes the active scene, which the engine refuses to unload.
    heard.clear();
    scenes.LoadScene("hud", engine::LoadMode::Single, Note("load"));
    Settle();
    EXPECT_EQ("hud", engine::Scenes::ActiveSceneName());
    scenes.UnloadScene("hud", Note("unload"));
    Settle();
    EXPECT_EQ((std::vector<std::string>{"load ok", "unload failed"}), heard);
    ASSERT_NE(nullptr, scenes.Find("hud"));
    // The failed unload has to clear the flag, or the next load would be refused as one made
    // during unloading.
    EXPECT_FALSE(scenes.Find("hud")->unLoading);
    scenes.LoadScene("hud", engine::LoadMode::Single, Note("again"));
    EXPECT_EQ("again ok", heard.back());
    EXPECT_EQ(1u, Huds());
}

}  // namespace
}  // namespace QV::UIFramework
