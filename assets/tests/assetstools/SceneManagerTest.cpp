/*
 * Drives the process-wide SceneManager against small scene files in a temp folder and checks what
 * it answers. A test issues load or unload requests, advances the engine with Frame, then compares
 * three views: the callback outcomes gathered in `calls`, the engine's own list of loaded scenes,
 * and the manager's record of what it tracks. Requests normally settle over later frames, so the
 * checks placed before a Frame call pin what happens inside the request itself. SetUp writes the
 * files and map entries before it fetches the manager, and the manager keeps its state from one
 * test to the next.
 */
#include "assets/assetstools/SceneManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/tests/assetstools/AssetsToolsFixture.h"
#include "engine/addressables/SceneProvider.h"
#include "engine/content/Application.h"
#include "engine/content/Scenes.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::AssetsTools {
namespace {

using engine::LoadMode;
using engine::LogType;

// Initialised before main, so the environment is registered by the time RUN_ALL_TESTS starts.
// Googletest owns the object; the pointer exists to give the registration a place to run.
[[maybe_unused]] testing::Environment* const kLoop = testing::AddGlobalTestEnvironment(new test::FrameLoop);

// A power of two is exact in binary, so adding up frames brings no rounding: two frames are
// exactly 1/32 s.
constexpr double kFrame = 1.0 / 64;
// A scene a test leaves loaded, such as hud1, stays known to the manager, so a new test needs a
// name not yet in this list.
constexpr const char* kScenes[] = {"hud1", "hud2", "town2", "map2", "town4", "map5", "hud6"};

// Builds the JSON of a scene with one root node. Both strings go in unescaped, so they must hold
// no quotes or backslashes.
std::string SceneText(const std::string& name, const std::string& root) {
    return R"({"name": ")" + name + R"(", "nodes": [{"name": ")" + root + R"("}]})";
}

class SceneManagerTest : public test::AssetsToolsTest {
  protected:
    void SetUp() override {
        AssetsToolsTest::SetUp();
        // The manager is one per process: each test has scenes of its own.
        for (const char* name : kScenes)
            folder.Write(std::string("pkg/scenes/") + name + ".scene.json",
                         SceneText(name, std::string(name) + "Root"));
        // A fatal assertion in SetUp makes googletest skip the test body, so a test does not run
        // with a null manager or an unconfigured application.
        ASSERT_TRUE(engine::Application::Configure(folder.Path() / "pkg", folder.Path() / "data", {}));
        engine::Scenes::Reset();
        for (const char* name : kScenes) AddScene(name);
        manager = SceneManager::Instance();
        ASSERT_NE(nullptr, manager);
    }
    void TearDown() override {
        AssetsToolsTest::TearDown();
        engine::Scenes::Reset();
    }
    // Registers the scene under its name as the address that LoadScene is given. A dependency
    // passed here has to finish before the scene can, which the progress test uses to hold a load
    // open.
    void AddScene(const std::string& name, std::vector<engine::LocationPtr> dependencies = {}) {
        map->Add(name, {std::make_shared<engine::ResourceLocation>(
                           name, name, std::string(engine::SceneProvider::kProviderId),
                           engine::EngineTypes::SceneInstance(), std::move(dependencies))});
    }
    // Asks the engine, not the manager, so a test can tell a scene that is loaded from one that is
    // tracked: a finished Single scene is the first but not the second.
    static bool IsLoaded(const std::string& name) {
        for (const auto& scene : engine::Scenes::LoadedScenes())
            if (scene.name == name) return true;
        return false;
    }
    // Callback that notes tag and outcome.
    std::function<void(bool)> Note(const std::string& tag) {
        // The tag is copied into the callback, but `calls` is reached through the fixture, so the
        // callback must have run before the test ends. Note("hud") called with true appends "hud
        // true".
        return [this, tag](bool success) { calls.push_back(tag + (success ? " true" : " false")); };
    }

    testsupport::TempFolder folder;
    SceneManager* manager = nullptr;
    std::vector<std::string> calls;
};

TEST_F(SceneManagerTest, TwoLoadsOfOnePathStartOneLoadAndAnswerTheNewestFirst) {
    manager->LoadScene("hud1", LoadMode::Additive, Note("first"), nullptr);
    // No frame has passed, so this request meets the load still in flight and joins it.
    manager->LoadScene("hud1", LoadMode::Additive, Note("second"), nullptr);
    EXPECT_FALSE(manager->GetSceneInstance("hud1").IsValid()) << "loading";
    for (int i = 0; i < 3; ++i) Frame(kFrame);
    // Waiting callbacks run in reverse order of their requests, so callers must not count on first
    // come, first served.
    EXPECT_EQ((std::vector<std::string>{"second true", "first true"}), calls);
    EXPECT_TRUE(IsLoaded("hud1"));
    EXPECT_EQ("hud1", manager->GetSceneInstance("hud1").Name());

    // Taken once the load has settled, so a request that started an operation of its own would
    // raise the count.
    const size_t operations = engine::Addressables::TrackedOperationCount();
    manager->LoadScene("hud1", LoadMode::Additive, Note("again"), nullptr);
    EXPECT_EQ("again true", calls.back()) << "an additive scene already loaded answers at once";
    EXPECT_EQ(operations, engine::Addressables::TrackedOperationCount()) << "and starts nothing";
    EXPECT_FALSE(manager->GetSceneInstance("unknown").IsValid());
}

TEST_F(SceneManagerTest, ConflictingRequestsAreRefusedAndNeverCalledBack) {
    manager->LoadScene("hud2", LoadMode::Additive, nullptr, nullptr);
    // The load must finish first, or the unload below would be refused as an unload of a loading
    // scene.
    for (int i = 0; i < 3; ++i) Frame(kFrame);
    manager->UnloadScene("hud2", Note("unload"));
    // No frame passes between here and the refused requests, so hud2 is still unloading and town2
    // still loading when they arrive.
    manager->LoadScene("town2", LoadMode::Additive, nullptr, nullptr);

    engine::LogCapture log;
    manager->LoadScene("hud2", LoadMode::Additive, Note("load while unloading"), nullptr);
    manager->UnloadScene("map2", Note("unload of unknown"));
    manager->UnloadScene("town2", Note("unload while loading"));
    for (const char* line :
         {"try to load a scene(hud2) that is unloading", "Try to unload a scene(map2) that is not loaded",
          "try to unload a scene(town2) that is loading"})
        EXPECT_TRUE(log.Contains(LogType::Error, line)) << line;
    for (int i = 0; i < 3; ++i) Frame(kFrame);
    // After three more frames the accepted unload is the one entry: a refused request is reported
    // in the log and its callback is dropped, not called with false.
    EXPECT_EQ(std::vector<std::string>{"unload true"}, calls);
    EXPECT_FALSE(manager->IsTracked("hud2"));
    EXPECT_FALSE(IsLoaded("hud2"));
}

TEST_F(SceneManagerTest, ProgressIsReportedEverySecondFrameOfSixtyFourthsUntilCompletion) {
    // In manual mode the provider holds its answer for "slow part", so the scene that depends on
    // it stays in progress until AnswerHeld.
    provider->manual = true;
    Give("slow part");
    const auto part = Add("slow part");
    AddScene("slow", {part});
    folder.Write("pkg/scenes/slow.scene.json", SceneText("slow", "SlowRoot"));
    std::vector<int> reportFrames;
    int frame = 0;
    // The callback refers to locals of this test, so the load has to complete before the test
    // returns.
    manager->LoadScene("slow", LoadMode::Additive, Note("slow"), [&](float progress) {
        EXPECT_GE(progress, 0.0f);
        EXPECT_LE(progress, 1.0f);
        reportFrames.push_back(frame);
    });
    for (frame = 1; frame <= 8; ++frame) Frame(kFrame);
    ASSERT_GE(reportFrames.size(), 3u);
    // The first report's frame is left open; the distance is what counts. Reports at frames 2, 4,
    // 6, 8 pass, and so would 1, 3, 5, 7.
    for (size_t i = 1; i < reportFrames.size(); ++i) EXPECT_EQ(2, reportFrames[i] - reportFrames[i - 1]);

    ASSERT_TRUE(provider->AnswerHeld("slow part"));
    const size_t reports = reportFrames.size();
    // `frame` goes on from 9 here, so reports after the release keep increasing frame numbers.
    for (int i = 0; i < 6; ++i, ++frame) Frame(kFrame);
    EXPECT_EQ(std::vector<std::string>{"slow true"}, calls);
    EXPECT_LE(reportFrames.size(), reports + 1) << "at most the report of the completing frame";
    const size_t done = reportFrames.size();
    for (int i = 0; i < 4; ++i, ++frame) Frame(kFrame);
    EXPECT_EQ(done, reportFrames.size()) << "none after completion";
}

TEST_F(SceneManagerTest, ASingleModeSceneIsNotTrackedOnceLoaded) {
    manager->LoadScene("town4", LoadMode::Single, Note("first"), nullptr);
    for (int i = 0; i < 3; ++i) Frame(kFrame);
    EXPECT_EQ(std::vector<std::string>{"first true"}, calls);
    EXPECT_TRUE(IsLoaded("town4"));
    // The manager drops its entry when a Single load completes, although the engine still has the
    // scene. An additive scene keeps its entry until it is unloaded.
    EXPECT_FALSE(manager->IsTracked("town4"));

    engine::LogCapture log;
    manager->UnloadScene("town4", Note("unload"));
    EXPECT_TRUE(log.Contains(LogType::Error, "Try to unload a scene(town4) that is not loaded"));
    // Without an entry there is nothing to answer from, so this starts a real load and tracks it
    // until it completes, unlike a repeated additive request, which is answered at once.
    manager->LoadScene("town4", LoadMode::Single, Note("second"), nullptr);
    EXPECT_TRUE(manager->IsTracked("town4")) << "a new load";
    for (int i = 0; i < 3; ++i) Frame(kFrame);
    EXPECT_EQ((std::vector<std::string>{"first true", "second true"}), calls);
}

TEST_F(SceneManagerTest, AWaitedLoadIsDoneOnReturnAndAnswersInTheNextLateStep) {
    // The last argument, false, makes the call wait: the scene and its nodes are in the world on
    // return, before any frame. The callback still waits for the next frame, so the caller does
    // not get it inside its own call.
    manager->LoadScene("map5", LoadMode::Additive, Note("waited"), nullptr, false);
    EXPECT_TRUE(IsLoaded("map5"));
    EXPECT_NE(nullptr, engine::World::Current().FindNode("map5Root"));
    EXPECT_TRUE(calls.empty());
    Frame(kFrame);
    EXPECT_EQ(std::vector<std::string>{"waited true"}, calls);
    EXPECT_EQ("map5", manager->GetSceneInstance("map5").Name());
}

TEST_F(SceneManagerTest, AFailedLoadDropsTheEntryAndAFailedUnloadLetsALaterOneTryAgain) {
    // "nowhere" was never added to the map, so the load fails. The callback gets false and the
    // entry goes, leaving the name free for a later attempt.
    manager->LoadScene("nowhere", LoadMode::Additive, Note("missing"), nullptr);
    for (int i = 0; i < 3; ++i) Frame(kFrame);
    EXPECT_EQ(std::vector<std::string>{"missing false"}, calls);
    EXPECT_FALSE(manager->IsTracked("nowhere"));

    calls.clear();
    manager->LoadScene("hud6", LoadMode::Additive, nullptr, nullptr);
    for (int i = 0; i < 3; ++i) Frame(kFrame);
    ASSERT_TRUE(engine::Scenes::Unload("hud6"));  // behind the manager's back: its unload fails
    manager->UnloadScene("hud6", Note("unload"));
    for (int i = 0; i < 3; ++i) Frame(kFrame);
    EXPECT_EQ(std::vector<std::string>{"unload false"}, calls);
    // A failed unload keeps the entry and puts it back to loaded. Were it left as unloading, the
    // load and the second unload below would both be refused.
    ASSERT_TRUE(manager->IsTracked("hud6"));

    manager->LoadScene("hud6", LoadMode::Additive, Note("load"), nullptr);
    // The answer comes from the manager's entry, within the call and before any frame.
    EXPECT_EQ("load true", calls.back()) << "counted as loaded, not as unloading";
    manager->UnloadScene("hud6", Note("again"));
    for (int i = 0; i < 3; ++i) Frame(kFrame);
    EXPECT_EQ("again false", calls.back()) << "the later unload tries again and is called back";
}

}  // namespace
}  // namespace QV::AssetsTools
