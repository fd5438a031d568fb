// QV.Utils.Capture as scripts call it: a list of cameras and {x, y, width, height}, a texture back that
// lives as long as the script keeps it.
#include <gtest/gtest.h>

#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Rendering.h"
#include "engine/render/Texture.h"
#include "frame/wrap_Frame.h"

namespace QV {
namespace {

// Runs Lua chunks through the registered bindings and checks from C++ what each call left behind.
// The constructor publishes two cameras as script globals; a test then calls Capture from Lua and
// reads render counts, target textures and the active render texture on the engine side. The
// player is declared ahead of the script environment, so it exists before any node or script does
// and outlives the environment.
class CaptureBindingTest : public ::testing::Test {
  protected:
    CaptureBindingTest() {
        engine::Log::SetConsoleEnabled(false);
        RegisterFrameScriptClasses(env);
        first = engine::Node::Create("A")->AddComponent<engine::Camera>();
        second = engine::Node::Create("B")->AddComponent<engine::Camera>();
        env.Global().Set("first", first);
        env.Global().Set("second", second);
    }
    ~CaptureBindingTest() override { engine::Log::SetConsoleEnabled(true); }

    engine::Player player;
    binding::LuaEnv env;
    engine::Camera* first;
    engine::Camera* second;
};

TEST_F(CaptureBindingTest, ScriptsCaptureEveryCameraOnceAndKeepTheTexture) {
    env.DoString(R"(
        shot = QV.Utils.Capture({first, second}, {0, 0, 64.7, 32})
        assert(shot ~= nil, "a texture")
        collectgarbage() collectgarbage()
    )");
    // The Ref follows the texture without keeping it alive; if it held on, the last check, made
    // after the script lets go, could not pass.
    const engine::Ref<engine::Texture> shot(env.Global().Get<engine::Texture*>("shot"));
    ASSERT_TRUE(shot) << "kept while the script holds it, across collections";
    // The script asked for 64.7, so the fraction is cut off; rounding would give 65.
    EXPECT_EQ(64, shot->Width());
    EXPECT_EQ(32, shot->Height());
    for (engine::Camera* c : {first, second}) {
        EXPECT_EQ(1, c->RenderCount());
        EXPECT_EQ(nullptr, c->TargetTexture());
    }
    EXPECT_EQ(nullptr, engine::RenderTexture::Active());

    env.DoString("shot = nil collectgarbage() collectgarbage()");
    EXPECT_FALSE(shot) << "freed once the script let it go";
}

TEST_F(CaptureBindingTest, ImpossibleSizeGivesNilAndWrongArgumentsRaiseBeforeRendering) {
    env.DoString(R"(
        assert(QV.Utils.Capture({first}, {0, 0, -4, 4}) == nil, "no texture of a negative width")
        local ok, err = pcall(QV.Utils.Capture, first, {0, 0, 4, 4})
        assert(not ok and err:find("table expected"), "cameras must be a list: " .. tostring(err))
        ok, err = pcall(QV.Utils.Capture, {first}, "rect")
        assert(not ok, "the rectangle must be numbers")
    )");
    // Counts over all three calls, so the negative width too is turned down before the camera
    // renders.
    EXPECT_EQ(0, first->RenderCount());
}

}  // namespace
}  // namespace QV
