// Scripts configure the world map's camera and send it to a point through a real interpreter.

#include <gtest/gtest.h>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "frame/tests/RunScript.h"
#include "frame/wrap_Frame.h"
#include "map/camera/HexCameraController.h"
#include "map/tests/MapFixture.h"
#include "map/wrap_Map.h"

namespace QV::NR {
namespace {

// Runs in three stages: a script sets up the camera and sends it off, the engine runs frames, and
// a second script checks the arrival.
TEST(HexCameraBindingTest, ScriptsSendTheCameraToACell) {
    TMapEdit::test::MapFixture f;
    f.Open(6, 4);
    binding::LuaEnv env;
    RegisterFrameScriptClasses(env);
    RegisterMapScriptClasses(env);
    engine::Node* cam = engine::Node::Create("MapCamera");
    env.Global().Set("hex", cam->AddComponent<HexCameraController>());
    env.Global().Set("grid", f.grid);
    env.Global().Set("area", engine::Node::Create("DragArea"));
    // Starts the component before the script calls Init on it.
    f.player.RunFrame(0.02);
    // Both arrived and to are stored as globals because the second script runs separately and
    // cannot see this one's locals. The third number of the area is its width.
    QV::test::RunScript(env, R"(
        local H = QV.NR.HexCameraController
        hex:SetCameraParams(20, 2, 0.2, {1, 1, 1, 1})
        hex:Init(grid, 1)
        assert(hex.isInit and hex.cameraState == H.CameraState.NONE)
        hex:SetCameraHeight(4)
        local rect = hex.cameraArea
        assert(#rect == 4 and rect[3] > 0)
        hex:SetDragArea(area)
        hex:AddOnDragAction(function() end)
        hex:RemoveOnDragAction(nil)
        assert(hex.onDrag == nil)
        local to = grid:GetWorldPosByIndex(23)
        _G.arrived = 0
        hex:SwitchToIndexModel(to, function() arrived = arrived + 1 end)
        assert(hex.cameraState == H.CameraState.INDEX)
        _G.to = to
    )");
    // Three seconds in total; a count of exactly 1 afterwards shows that the callback ran once and
    // was not repeated in the remaining frames.
    for (int i = 0; i < 30; ++i) f.player.RunFrame(0.1);
    QV::test::RunScript(env, R"(
        assert(arrived == 1, arrived)
        local at = hex:Clamp(to)
        assert(at[2] == 5, "sceneOffsetY + cameraHeight")
    )");
    // Init gave a scene offset of 1 and SetCameraHeight a height of 4. The script reads the same 5
    // as at[2], since Lua counts from 1 and y comes second.
    EXPECT_NEAR(5.0f, cam->GetTransform().Position().y, 1e-5f);
}

}  // namespace
}  // namespace QV::NR
