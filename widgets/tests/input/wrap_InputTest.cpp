// Scripts drive the pointer widgets through a real interpreter, with the pointer replayed frame by frame
// through the event system.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"
#include "engine/render/Rendering.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/events/InputReplay.h"
#include "engine/ui/events/InputScript.h"
#include "frame/tests/RunScript.h"
#include "widgets/input/EventTriggerListener.h"
#include "widgets/wrap_Widgets.h"

namespace QV::test {
namespace {

using engine::Node;
using engine::RectTransform;

// Blocks of pointer steps (frame, what, x, y), counted from the frame after Replay.
constexpr const char* kPointerScript =
    "block press\n"
    "0 down 40 40\n"
    "2 up 40 40\n"
    "block drag\n"
    "0 down 20 40\n"
    "1 move 35 40\n"
    "2 move 50 40\n"
    "3 move 65 40\n"
    "4 up 65 40\n";

class InputBindingTest : public testing::Test {
  protected:
    InputBindingTest() {
        engine::Log::SetConsoleEnabled(false);
        engine::Input::Reset();
        RegisterWidgetsScriptClasses(env);
        engine::InputScript::Error error;
        auto script = engine::InputScript::Parse(kPointerScript, &error);
        EXPECT_TRUE(script.has_value()) << error.line << ": " << error.message;
        engine::InputReplay::Install(std::make_shared<const engine::InputScript>(std::move(*script)));
        env.Global().Set("replay", std::function<void(std::string)>([this](const std::string& block) {
                             ASSERT_TRUE(engine::InputReplay::Replay(block));
                             for (int i = 0; i < 8; ++i) player.RunFrame(0.02);
                         }));
        Node* canvas = RectTransform::CreateNode("canvas");
        canvas->AddComponent<engine::Canvas>();
        canvas->AddComponent<engine::GraphicRaycaster>();
        item = RectTransform::CreateNode("item", canvas);
        RectTransform::Of(item)->SetAnchoredPosition({50, 50});
        RectTransform::Of(item)->SetSizeDelta({100, 100});
        item->AddComponent<engine::Graphic>();
        Node::Create("events")->AddComponent<engine::EventSystem>();
        env.Global().Set("item", item);
    }
    ~InputBindingTest() override {
        engine::InputReplay::Uninstall();
        engine::Input::Reset();
        engine::Log::SetConsoleEnabled(true);
    }

    engine::Player player;
    binding::LuaEnv env;
    Node* item = nullptr;
};

TEST_F(InputBindingTest, ScriptsHearTheListenerOfAReplayedPressAndDrag) {
    RunScript(env, R"(
        local L = QV.NR.EventTriggerListener
        local l = L.Get(item)
        assert(L.Get(item) == l, "one listener per object")
        calls = {}
        local function note(name) return function(go, e)
            assert(go == item, name .. " gets the listener's object first")
            calls[#calls + 1] = name
        end end
        l.onDown = function(go, e)
            assert(e.position[1] == e.pressPosition[1])
            calls[#calls + 1] = "onDown"
        end
        l.onUp = note("onUp")
        l.onClick = function(go, e)
            assert(e.pointerPress == item and e.clickCount == 1)
            calls[#calls + 1] = "onClick"
        end
        l.onDragBegin = note("onDragBegin")
        l.onDrag = function(go, e)
            if calls[#calls] ~= "onDrag" then calls[#calls + 1] = "onDrag" end
            assert(l.isDrag)
        end
        l.onDragEnd = note("onDragEnd")
        l.parameter = { slot = 3 }

        replay("press")
        assert(table.concat(calls, " ") == "onDown onUp onClick", table.concat(calls, " "))
        calls = {}
        replay("drag")
        assert(table.concat(calls, " ") == "onDown onDragBegin onDrag onUp onDragEnd", table.concat(calls, " "))
        assert(not l.isDrag and l.parameter.slot == 3)

        -- Scripts may call the handlers themselves with an event of their own.
        local e = engine.PointerEventData.New()
        e.position = { 5, 6 }
        l.onClick = function(go, got) clicked = got.position[2] end
        l:OnPointerClick(e)
        assert(clicked == 6)
        l.onCustom = function(go) custom = go end
        l:OnCustom()
        assert(custom == item)
        l.onClick = nil
        assert(l.onClick == nil)
        l.onDestroy = function(go) destroyed = (destroyed or 0) + 1 end
    )");
    auto* listener = item->GetComponent<NR::EventTriggerListener>();
    engine::Destroy(listener);
    player.RunFrame(0.02);
    RunScript(env, "assert(destroyed == 1)");
}

}  // namespace
}  // namespace QV::test
