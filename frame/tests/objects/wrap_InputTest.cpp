// engine.Input as scripts call it: Replay(name) plays a block of the installed pointer script from the next
// frame, IsReplaying() follows it, StopReplay() ends it; an unknown block is refused, not raised.
#include <gtest/gtest.h>

#include <memory>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/render/Rendering.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/events/InputReplay.h"
#include "engine/ui/events/InputScript.h"
#include "frame/wrap_Frame.h"

namespace QV {
namespace {

// Drives recorded pointer input from Lua and watches it arrive in the engine's input state and in
// a UI button. The constructor installs a one-block script, a test starts the block by name, and
// each RunFrame call moves the replay on by one frame. The input state and the installed script
// are reached through static calls, so they outlast a test unless the destructor clears them; it
// uninstalls the script and then resets the input.
class InputBindingTest : public ::testing::Test {
  protected:
    InputBindingTest() {
        engine::Log::SetConsoleEnabled(false);
        engine::Input::Reset();
        RegisterFrameScriptClasses(env);
        engine::InputScript::Error error;
        // Button 0 goes down on the block's frame 0 and up on its frame 2, both at (30, 40), so
        // playing the block to its end takes three RunFrame calls.
        auto script = engine::InputScript::Parse("block press\n0 down 30 40\n2 up 30 40\n", &error);
        engine::InputReplay::Install(std::make_shared<const engine::InputScript>(std::move(*script)));
    }
    ~InputBindingTest() override {
        engine::InputReplay::Uninstall();
        engine::Input::Reset();
        engine::Log::SetConsoleEnabled(true);
    }

    engine::Player player;
    binding::LuaEnv env;
};

TEST_F(InputBindingTest, ScriptsReplayABlockFrameByFrame) {
    env.DoString(R"(
        assert(engine.Input.Replay("nothing") == false, "an unknown block is refused")
        assert(engine.Input.Replay("press") == true)
        assert(engine.Input.IsReplaying())
    )");
    // Replay itself changes no input; the block's frame 0 is seen only once this frame has run.
    player.RunFrame(0.02);
    EXPECT_TRUE(engine::Input::GetMouseButtonDown(0));
    EXPECT_EQ(glm::vec2(30.0f, 40.0f), engine::Input::MousePosition());
    // Frames 1 and 2 of the block: the first has no entry, the second brings the release.
    player.RunFrame(0.02);
    player.RunFrame(0.02);
    EXPECT_TRUE(engine::Input::GetMouseButtonUp(0));
    env.DoString(R"(
        assert(not engine.Input.IsReplaying())
        assert(engine.Input.Replay("press"))
        engine.Input.StopReplay()
        assert(not engine.Input.IsReplaying())
    )");
    // The second Replay was stopped before a frame ran, so its press must not show up here.
    player.RunFrame(0.02);
    EXPECT_FALSE(engine::Input::GetMouseButtonDown(0));
}

// The pointer the replay gives reaches a button through the event system, and the script hears its click.
TEST_F(InputBindingTest, AReplayedPressClicksAButtonAScriptListensTo) {
    engine::Node* canvasNode = engine::RectTransform::CreateNode("canvas");
    canvasNode->AddComponent<engine::Canvas>();
    canvasNode->AddComponent<engine::GraphicRaycaster>();
    engine::Node* buttonNode = engine::RectTransform::CreateNode("button", canvasNode);
    // Puts the button where the script's pointer presses and releases, so that both ends of the
    // click land on it.
    engine::RectTransform::Of(buttonNode)->SetAnchoredPosition({30, 40});
    buttonNode->AddComponent<engine::Graphic>();
    engine::Node::Create("events")->AddComponent<engine::EventSystem>();
    env.Global().Set("button", buttonNode->AddComponent<engine::Button>());
    env.DoString(R"(
        clicks = 0
        local id = button:AddClickListener(function() clicks = clicks + 1 end)
        local other = button:AddClickListener(function() error("removed listeners are not called") end)
        assert(button:RemoveClickListener(other))
        assert(button.interactable)
        assert(engine.Input.Replay("press"))
    )");
    // Three frames play the block and the fourth is a spare; the count below also shows that it
    // adds no second click.
    for (int i = 0; i < 4; ++i) player.RunFrame(0.02);
    env.DoString(R"(
        assert(clicks == 1, "one click, got " .. clicks)
        button.interactable = false
        assert(button:Click() == false)
        assert(clicks == 1)
    )");
}

}  // namespace
}  // namespace QV
