// The scene and room proxies: focus and its loss, lightmaps and probes installed with the active scene, the
// page camera stacked on the scene's camera, lookup textures and the culling mask.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/content/Scenes.h"
#include "engine/render/CameraData.h"
#include "engine/render/Physics.h"
#include "map/scene/RoomProxy.h"
#include "map/scene/SceneProxy.h"
#include "map/tests/tod/TodFixture.h"
#include "ui/page/PageRoot.h"

namespace QV::NR {
namespace {

using TMapEdit::MapRenderHooks;
using namespace Velvane::StreamingMap::TOD;
using Velvane::StreamingMap::TOD::test::RecordingLightmaps;

// Stands in for the rendering library's light camera and room lighting.
class FakeLightCamera : public engine::Component {};
// An empty marker: the roomLightingOf hook finds it on a room's node by its type, and
// setUpRoomLighting then only records that it was called.
class FakeRoomLighting : public engine::Component {};

// Puts a SceneProxy on the root of an additively loaded scene and replaces the rendering hooks
// with ones that write to calls. Tests can then check which hooks ran and in what order, while
// cameras, lights and lightmap settings are looked at directly.
class SceneProxyTest : public testing::Test, public Velvane::StreamingMap::TOD::test::TodFixture {
  protected:
    // The order matters: scenes first, then the nodes of the town scene, then CustomInit, and only
    // then the fields the tests rely on.
    void SetUp() override {
        engine::Scenes::Reset();
        node->SetSurvivesSceneLoads(true);  // the time of day's node: kept by the single load below
        // Gives layer 9 the name the proxy's roots are put on and the culling mask test asks for.
        engine::LayerMask::SetLayerName(9, "Scene");
        ASSERT_TRUE(engine::Scenes::LoadText("base", R"({"name": "base", "nodes": [{"name": "Base"}]})"));
        // Loaded additively, so base stays the active scene and the first regained focus has a
        // real switch to town to make.
        ASSERT_TRUE(engine::Scenes::LoadText("town", R"({"name": "town", "nodes": [{"name": "Town"}]})",
                                             engine::LoadMode::Additive));
        town = engine::Scenes::GetSceneByName("town").handle;
        root = player.GetWorld().FindNode("Town");
        proxy = root->AddComponent<SceneProxy>();
        proxy->sceneName = "town";
        engine::Node* camNode = engine::Node::Create("Cam", root);
        // The tag is what losing focus takes away and gaining focus gives back.
        camNode->SetTag("MainCamera");
        camera = camNode->AddComponent<engine::Camera>();
        light = engine::Node::Create("Sun", root)->AddComponent<engine::Light>();
        volume = root->AddComponent<engine::Volume>();
        volume->profile = std::make_shared<engine::VolumeProfile>();
        // The bloomLut hook looks for a component of this name; without it there would be nowhere
        // to put a lookup texture.
        volume->profile->Add("AdditionalBloomLayered");
        // Called after the camera, light and volume exist: the fixture never hands them to the
        // proxy, yet Focus is expected to switch them.
        proxy->CustomInit();
        proxy->sceneName = "town";  // CustomInit took the active scene's
        proxy->Shadow = root->AddComponent<FakeLightCamera>();
        proxy->prefabLightmapData = lightmaps;
        proxy->qvLightProbes = probes;
        proxy->todCtrl = tod;
        for (const char* name : {"c0", "c1", "d0"})
            textures.push_back(std::make_unique<engine::Texture>(1, 1, name));
        // Two colour maps against one direction map, so that an install has to cope with lists of
        // unequal length.
        proxy->lightmapColor = {textures[0].get(), textures[1].get()};
        proxy->lightmapDir = {textures[2].get()};

        // The hooks are shared by the whole process, not owned by the test. They capture this, so
        // TearDown has to take them out again.
        MapRenderHooks& hooks = MapRenderHooks::Current();
        // A null camera gets an entry of its own, so a test can tell a cleared light camera from
        // one that was left alone.
        hooks.setCurrentLightCamera = [this](engine::Component* c) {
            calls.push_back(c ? "current light camera" : "no light camera");
        };
        hooks.setLightCameraActive = [this](engine::Component&, bool on) {
            calls.push_back(on ? "shadow on" : "shadow off");
        };
        hooks.loadLightmapData = [this](engine::Component&) { calls.push_back("load lightmap data"); };
        hooks.activeQVLightProbe = [this](engine::Component&) { calls.push_back("active probes"); };
        // Gives null when the volume has no profile or no bloom component; otherwise it gives the
        // parameter that receives the texture.
        hooks.bloomLut = [](engine::Volume& v) -> engine::VolumeParameter* {
            engine::VolumeComponent* bloom = v.profile ? v.profile->Get("AdditionalBloomLayered") : nullptr;
            return bloom ? &bloom->Parameter("lutTexture") : nullptr;
        };
        hooks.roomLightingOf = [](engine::Node& n) -> engine::Component* {
            return n.GetComponent<FakeRoomLighting>();
        };
        hooks.setUpRoomLighting = [this](engine::Component&) { calls.push_back("room set up"); };
        // Removes what the set-up logged, since the first test expects an empty log after asking
        // for a focus it already has.
        log.Clear();
    }
    // Clears the hooks while the fixture is still alive. Left in place, they would point to a
    // destroyed object when the next test runs.
    void TearDown() override {
        MapRenderHooks& hooks = MapRenderHooks::Current();
        hooks.setCurrentLightCamera = nullptr;
        hooks.setLightCameraActive = nullptr;
        hooks.loadLightmapData = nullptr;
        hooks.activeQVLightProbe = nullptr;
        hooks.bloomLut = nullptr;
        hooks.roomLightingOf = nullptr;
        hooks.setUpRoomLighting = nullptr;
        engine::Scenes::Reset();
    }
    // Reads with FindParameter, not with Parameter as the hook does, so a null result shows that
    // no lookup texture has been set yet.
    const engine::VolumeParameter* Lut() const {
        return volume->profile->Get("AdditionalBloomLayered")->FindParameter("lutTexture");
    }

    int town = 0;
    engine::Node* root = nullptr;
    SceneProxy* proxy = nullptr;
    engine::Camera* camera = nullptr;
    engine::Light* light = nullptr;
    engine::Volume* volume = nullptr;
    std::vector<std::unique_ptr<engine::Texture>> textures;
    std::vector<std::string> calls;
};

// Asking for the focus the proxy already has returns true and logs nothing. Losing it hides the
// camera's node, removes its tag and disables the light and the volume. A running blend is not
// left halfway: it jumps to its end, so the current key point is noon.
TEST_F(SceneProxyTest, LosingFocusSwitchesTheSceneOffAndFinishesABlend) {
    EXPECT_TRUE(proxy->Focus(true)) << "focused from creation";
    EXPECT_TRUE(log.Lines().empty());
    tod->StartDayTOD();
    ASSERT_TRUE(tod->EnterNextTOD());
    // A short step that leaves the blend under way when the focus is taken.
    player.RunFrame(0.1);
    ASSERT_TRUE(tod->InTransition());

    EXPECT_TRUE(proxy->Focus(false));
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "[SceneProxy:Focus] SetFocus: False  scene: town"));
    EXPECT_EQ("Untagged", camera->GetNode()->Tag());
    EXPECT_FALSE(camera->GetNode()->ActiveSelf());
    EXPECT_FALSE(light->Enabled());
    EXPECT_FALSE(volume->Enabled());
    EXPECT_EQ((std::vector<std::string>{"shadow off"}), calls) << "the current light camera is left alone";
    EXPECT_FALSE(tod->InTransition());
    EXPECT_EQ("noon", tod->currentTodKeyPoint->itemName);
    EXPECT_FALSE(proxy->IsFocus());
}

// Starts from a lost focus, because a request for the focus already held would do nothing.
// Regaining it makes town the active scene, installs its lightmaps, hands them to the time of day
// and brings back the camera, light and volume.
TEST_F(SceneProxyTest, GainingFocusMakesTheSceneCurrentWithItsLighting) {
    engine::Camera* pageCamera = PageRoot::Instance()->uiCamera.Get();
    ASSERT_NE(nullptr, pageCamera);
    proxy->Focus(false);
    calls.clear();
    // The count is kept and compared as a difference, since earlier code may have installed
    // lightmaps already.
    const int installs = engine::LightmapSettings::InstallCount();

    EXPECT_TRUE(proxy->Focus(true));
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "[SceneProxy:Focus] SetFocus: True  scene: town"));
    EXPECT_EQ(town, engine::Scenes::ActiveSceneHandle());
    ASSERT_EQ(installs + 1, engine::LightmapSettings::InstallCount());
    const auto& installed = engine::LightmapSettings::Lightmaps();
    // The lists are paired by index: entry 0 gets c0 with d0, entry 1 gets c1 and no direction
    // map.
    ASSERT_EQ(2u, installed.size()) << "the longer list's length";
    EXPECT_EQ(textures[0].get(), installed[0].lightmapColor.Get());
    EXPECT_EQ(textures[2].get(), installed[0].lightmapDir.Get());
    EXPECT_EQ(textures[1].get(), installed[1].lightmapColor.Get());
    EXPECT_EQ(nullptr, installed[1].lightmapDir.Get());
    EXPECT_EQ(static_cast<IApplyLightmap*>(lightmaps), tod->ApplyLightmapItem());
    EXPECT_EQ("MainCamera", camera->GetNode()->Tag());
    EXPECT_TRUE(camera->GetNode()->ActiveSelf());
    EXPECT_EQ(camera, engine::Camera::Main());
    const auto& stack = camera->GetNode()->GetComponent<engine::CameraRenderData>()->CameraStack();
    ASSERT_FALSE(stack.empty());
    // The page camera has to be last in the stack, so that pages are drawn over the scene.
    EXPECT_EQ(pageCamera, stack.back().Get());
    EXPECT_TRUE(light->Enabled());
    EXPECT_TRUE(volume->Enabled());
    // Lightmap data and probes are ready before the shadow camera is switched on, and that camera
    // becomes the current one last.
    EXPECT_EQ((std::vector<std::string>{"load lightmap data", "active probes", "shadow on",
                                        "current light camera"}),
              calls);

    // Again, with the scene already active: no second install.
    proxy->Focus(false);
    // Losing focus did not make another scene active, so town is still active here and the
    // lightmaps stay as installed.
    proxy->Focus(true);
    EXPECT_EQ(installs + 1, engine::LightmapSettings::InstallCount());
}

// Two separate reasons for failure: the named scene is not loaded, or the proxy has no camera. The
// return value reports the failure, while IsFocus still tells what was asked for last.
TEST_F(SceneProxyTest, FocusFailsWithoutALoadedSceneOrACamera) {
    proxy->Focus(false);
    proxy->sceneName = "elsewhere";
    EXPECT_FALSE(proxy->Focus(true));
    EXPECT_TRUE(proxy->IsFocus()) << "the flag follows the request";
    // The flag is true after the failed try, so it has to be dropped first; otherwise the next
    // request would count as a repeat and return true.
    proxy->Focus(false);
    proxy->sceneName = "town";
    proxy->sceneProxyCamera.Reset();
    EXPECT_FALSE(proxy->Focus(true));
    EXPECT_FALSE(proxy->SetCameraActive(true));
}

// The three roots differ only in name and height: y is 0 for the active one, -1000 for the
// inactive one and 1000 for afkRoot. All are children of the scene's root on the "Scene" layer.
TEST_F(SceneProxyTest, RootsAndObjects) {
    proxy->CreateSceneProxyRoots();
    struct Case {
        engine::Node* node;
        const char* name;
        float y;
    };
    for (const Case& c : {Case{proxy->activeRoot.Get(), "activeRoot", 0.0f},
                          Case{proxy->inactiveRoot.Get(), "inactiveRoot", -1000.0f},
                          Case{proxy->afkRoot.Get(), "afkRoot", 1000.0f}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, c.node);
        EXPECT_EQ(c.name, c.node->Name());
        EXPECT_EQ(root, c.node->Parent());
        EXPECT_EQ(9, c.node->Layer());
        EXPECT_EQ(glm::vec3(0.0f, c.y, 0.0f), c.node->GetTransform().Position());
    }
    // Moved away from the origin, so the next check can tell a node placed at the root from one
    // left at zero.
    root->GetTransform().SetPosition({5.0f, 0.0f, 0.0f});
    engine::Node* item = proxy->CreateGameObject("item");
    EXPECT_EQ(glm::vec3(5.0f, 0.0f, 0.0f), item->GetTransform().Position());
    // Unlike the three roots, a created object stays on layer 0.
    EXPECT_EQ(0, item->Layer());
}

// The component passed in replaces the one stored before, but the texture lists are filled from
// the current settings only when they are empty.
TEST_F(SceneProxyTest, SavedLightmapsAreRecordedOnce) {
    auto pld = root->AddComponent<RecordingLightmaps>();
    proxy->SaveLightmap(pld);
    EXPECT_EQ(pld, proxy->prefabLightmapData.Get());
    EXPECT_EQ(1u, proxy->lightmapDir.size()) << "filled lists stay";

    proxy->lightmapDir.clear();
    proxy->lightmapColor.clear();
    // The first entry has no direction map. Missing textures are skipped, so two entries give two
    // colour maps and one direction map, the one of the second entry.
    engine::LightmapSettings::SetLightmaps(
        {{textures[0].get(), nullptr}, {textures[1].get(), textures[2].get()}});
    proxy->SaveLightmap(lightmaps);
    EXPECT_EQ(2u, proxy->lightmapColor.size());
    ASSERT_EQ(1u, proxy->lightmapDir.size()) << "only textures that exist";
    EXPECT_EQ(textures[2].get(), proxy->lightmapDir[0].Get());
}

// Without a key point the end of a transition sets nothing. ChangeLUT writes the texture and turns
// the override on, and a key point brings its own texture, here the third.
TEST_F(SceneProxyTest, LookupTexturesGoToTheVolumesBloom) {
    proxy->OnTODTransEnd(nullptr);
    EXPECT_EQ(nullptr, Lut());
    proxy->ChangeLUT(luts[1].get());
    ASSERT_NE(nullptr, Lut());
    EXPECT_TRUE(Lut()->overrideState);
    EXPECT_EQ(luts[1].get(), Lut()->textureValue.Get());
    proxy->OnTODTransEnd(sequence->keyPoints[2]);
    EXPECT_EQ(luts[2].get(), Lut()->textureValue.Get());
}

TEST_F(SceneProxyTest, CullingMaskTakesKnownLayersOnly) {
    // Starting from an empty mask makes each expected value the result of the listed steps alone.
    camera->SetCullingMask(0);
    struct Case {
        const char* layer;
        bool active;
        int mask;
    };
    // The steps build on each other: 512 for bit 9, 544 with bit 5 added, 32 once bit 9 is
    // removed. The unknown layer leaves 32 as it is and logs a warning.
    const Case cases[] = {{"Scene", true, 1 << 9},
                          {"UI", true, (1 << 9) | (1 << 5)},
                          {"Scene", false, 1 << 5},
                          {"Nowhere", true, 1 << 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        proxy->SetCullingMask(c.layer, c.active);
        EXPECT_EQ(c.mask, camera->CullingMask());
    }
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "[SceneProxy:SetCullingMask] unknown layer: Nowhere"));
}

// A transition needs a current key point, so the first try fails and the one after SetTODCurTime
// succeeds. Progress is reported until the end, the end comes once and last, and both callbacks
// are then removed from the time of day.
TEST_F(SceneProxyTest, TransitionsReportProgressAndTheirEnd) {
    // Clears both callbacks first, so the checks at the bottom see only what the proxy's own
    // transition put there and took away.
    tod->SetTransitionFinishCallback(nullptr);
    tod->SetTransProgressCallback(nullptr);
    EXPECT_FALSE(proxy->TODTransition(nullptr, nullptr)) << "nothing applied yet";
    proxy->SetTODCurTime("morning");
    std::vector<std::string> seen;
    ASSERT_TRUE(proxy->TODTransition(
        [&](const std::shared_ptr<TODKeyPoint>& p) { seen.push_back("end " + p->itemName); },
        [&](float) { seen.push_back("progress"); }));
    for (int i = 0; i < 5; ++i) player.RunFrame(0.5);
    EXPECT_EQ((std::vector<std::string>{"progress", "progress", "progress", "end noon"}), seen);
    EXPECT_EQ(luts[1].get(), Lut()->textureValue.Get());
    EXPECT_FALSE(tod->TransitionFinishCallback()) << "cleared by its own end";
    EXPECT_FALSE(tod->TransProgressCallback());
}

// A transition asked for in the middle of a blend is accepted and runs after it. The new callbacks
// replace the first pair at once, so "first end noon" never appears, and the end of the first
// blend must not remove the second pair.
TEST_F(SceneProxyTest, ASecondTransitionDuringABlendKeepsItsCallbacks) {
    tod->SetTransitionFinishCallback(nullptr);
    tod->SetTransProgressCallback(nullptr);
    sequence->transitions[1].duration = 1.0f;  // noon -> night
    proxy->SetTODCurTime("morning");
    std::vector<std::string> seen;
    proxy->TODTransition(
        [&](const std::shared_ptr<TODKeyPoint>& p) { seen.push_back("first end " + p->itemName); },
        [&](float) { seen.push_back("first"); });
    player.RunFrame(0.5);
    ASSERT_TRUE(proxy->TODTransition(
        [&](const std::shared_ptr<TODKeyPoint>& p) { seen.push_back("second end " + p->itemName); },
        [&](float) { seen.push_back("second"); }));
    player.RunFrame(0.5);  // the first blend ends on noon, the second starts
    EXPECT_EQ(luts[1].get(), Lut()->textureValue.Get())
        << "the first blend's end still sets the lookup texture";
    // Enough frames to carry the second blend to its end on night, where the third lookup texture
    // is set.
    for (int i = 0; i < 4; ++i) player.RunFrame(0.5);
    EXPECT_EQ((std::vector<std::string>{"first", "second", "second", "second end night"}), seen);
    EXPECT_EQ(luts[2].get(), Lut()->textureValue.Get());
}

// A room without a camera logs an error under its roomName and stops before its lighting is set
// up. With one, Focus tags and enables the camera, puts the page camera on top of its stack and
// sets up the room's lighting; none of the scene's light hooks run.
TEST_F(SceneProxyTest, RoomsFocusTheirOwnCamera) {
    engine::Node* hall = engine::Node::Create("Hall");
    hall->AddComponent<FakeRoomLighting>();
    RoomProxy* room = hall->AddComponent<RoomProxy>();
    room->roomName = "Hall";
    room->Focus();
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Hall has no cam!"));
    EXPECT_TRUE(calls.empty());

    engine::Camera* pageCamera = PageRoot::Instance()->uiCamera.Get();
    // Takes the tag from the scene's camera, so the room's camera is the only one of the two that
    // can hold it afterwards.
    camera->GetNode()->SetTag("Untagged");
    room->cam = engine::Node::Create("RoomCam", hall)->AddComponent<engine::Camera>();
    // Switched off beforehand, so the check after Focus shows that Focus enabled it.
    room->cam->SetEnabled(false);
    room->Focus();
    EXPECT_EQ("MainCamera", room->cam->GetNode()->Tag());
    EXPECT_TRUE(room->cam->Enabled());
    EXPECT_EQ((std::vector<std::string>{"room set up"}), calls);
    EXPECT_EQ(pageCamera,
              room->cam->GetNode()->GetComponent<engine::CameraRenderData>()->CameraStack().back().Get());
    // Disables the camera component, where the scene proxy deactivates the camera's whole node.
    room->LooseFocus();
    EXPECT_FALSE(room->cam->Enabled());
    EXPECT_EQ("Untagged", room->cam->GetNode()->Tag());

    hall->GetTransform().SetPosition({1.0f, 2.0f, 3.0f});
    // Only z is replaced: (1, 2, 3) becomes (1, 2, -7), so the offset is set outright and not
    // added.
    room->SetOffset(-7.0f);
    EXPECT_EQ(glm::vec3(1.0f, 2.0f, -7.0f), hall->GetTransform().Position());
    room->SetActive(false);
    EXPECT_FALSE(room->IsActive());
}

}  // namespace
}  // namespace QV::NR
