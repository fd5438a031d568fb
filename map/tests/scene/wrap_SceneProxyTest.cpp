// Scripts drive a scene proxy and its time of day through a real interpreter, holding the proxy as the asset
// cache hands it out (the frame's stand-in type).

#include <gtest/gtest.h>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/content/Scenes.h"
#include "frame/objects/SceneProxy.h"
#include "frame/tests/RunScript.h"
#include "frame/wrap_Frame.h"
#include "map/scene/RoomProxy.h"
#include "map/scene/SceneProxy.h"
#include "map/tests/tod/TodFixture.h"
#include "map/wrap_Map.h"

namespace QV::NR {
namespace {

// Fixture joining gtest's Test with TodFixture, which supplies the player, tod and log used below.
// SetUp builds a one-node town scene, hangs a map proxy with a camera and the time-of-day
// controller on it, and publishes the proxy and a camera-less room as Lua globals. The test then
// alternates scripts with engine frames, because a blend advances in frames and not inside a
// script.
class SceneBindingTest : public testing::Test, public Velvane::StreamingMap::TOD::test::TodFixture {
  protected:
    void SetUp() override {
        // Scenes is static state that outlives a fixture, so it is reset here and again in
        // TearDown; otherwise a town left by one test could be found by the next.
        engine::Scenes::Reset();
        RegisterFrameScriptClasses(env);
        RegisterMapScriptClasses(env);
        // A failed ASSERT returns from SetUp, so the root lookup below does not run on a scene
        // that did not load.
        ASSERT_TRUE(engine::Scenes::LoadText("town", R"({"name": "town", "nodes": [{"name": "Town"}]})",
                                             engine::LoadMode::Additive));
        engine::Node* root = player.GetWorld().FindNode("Town");
        proxy = root->AddComponent<SceneProxy>();
        proxy->sceneName = "town";
        proxy->todCtrl = tod;
        proxy->sceneProxyCamera = engine::Node::Create("Cam", root)->AddComponent<engine::Camera>();
        tod->SetTransitionFinishCallback(nullptr);
        tod->SetTransProgressCallback(nullptr);
        // The cast changes the static type that Set sees from the map's proxy to the frame's,
        // while the object stays the same.
        env.Global().Set("proxy", static_cast<QV::SceneProxy*>(proxy));
        env.Global().Set("room", engine::Node::Create("Hall")->AddComponent<RoomProxy>());
    }
    void TearDown() override { engine::Scenes::Reset(); }
    binding::LuaEnv env;
    SceneProxy* proxy = nullptr;
};

TEST_F(SceneBindingTest, ScriptsFocusScenesAndBlendTheTimeOfDay) {
    // TODTransition is refused until SetTODCurTime has applied a key point, as there is nothing to
    // blend from. The probe lerp at 0.5 gives 0 + (4 - 0) * 0.5 = 2 and 2 + (6 - 2) * 0.5 = 4, and
    // the result has 27 entries although the inputs list two.
    QV::test::RunScript(env, R"(
        assert(proxy.sceneName == "town")
        assert(proxy:IsFocus() and proxy:Focus(true))
        assert(proxy:Focus(false) and not proxy:IsFocus())
        assert(proxy:Focus(true))
        local tod = proxy.todCtrl
        assert(not tod.valid)
        assert(not proxy:TODTransition(nil, nil))
        proxy:SetTODCurTime("morning")
        assert(tod.valid and tod.currentTodKeyPoint.itemName == "morning")
        assert(tod.todSequenceData:GetKeyPoint("noon").itemName == "noon")
        assert(tod.todSequenceData:GetTransition("morning").duration == 1.5)
        local seen = {}
        assert(proxy:TODTransition(function(point) seen[#seen + 1] = "end " .. point.itemName end,
                                   function(t) seen[#seen + 1] = "progress" end))
        _G.seen = seen
        proxy:CreateSceneProxyRoots()
        assert(proxy.afkRoot.name == "afkRoot")
        room.roomName = "Hall"
        room:Focus()
        room:SetOffset(4)
        local blend = Velvane.StreamingMap.TOD.TODController.LerpLightProbe(
            {lightProbes = {{coefficient = {0, 2}}}}, {lightProbes = {{coefficient = {4, 6}}}}, 0.5)
        assert(blend[1] == 2 and blend[2] == 4 and #blend == 27)
        local timer = Velvane.StreamingMap.TOD.Timer(2)
        timer:Update(0.5)
        assert(timer.Progress == 0.25 and not timer.IsEnd and timer.Remaining == 1.5)
    )");
    // The blend from morning lasts 1.5 seconds: three frames of 0.5 report progress, the fourth
    // finds the duration reached and the fifth calls the end function.
    for (int i = 0; i < 5; ++i) player.RunFrame(0.5);
    // A local of the first script is gone by now, which is why that script stored the list in _G.
    QV::test::RunScript(env, R"(
        assert(table.concat(seen, ",") == "progress,progress,progress,end noon", table.concat(seen, ","))
        assert(proxy.todCtrl.currentTodKeyPoint.itemName == "noon")
        proxy.todCtrl:StartTODFromFirst(proxy.todCtrl.todSequenceData:GetKeyPoint("night"))
        assert(proxy.todCtrl.currentTodKeyPoint.itemName == "night")
    )");
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Hall has no cam!"));
    EXPECT_EQ(4.0f, player.GetWorld().FindNode("Hall")->GetTransform().Position().z);
}

}  // namespace
}  // namespace QV::NR
