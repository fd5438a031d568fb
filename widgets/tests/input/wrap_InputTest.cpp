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
#include "widgets/input/BlockClickArea.h"
#include "widgets/input/ButtomAnim.h"
#include "widgets/input/ClickButtonExtension.h"
#include "widgets/input/CustomButton.h"
#include "widgets/input/DragEventScrollRect.h"
#include "widgets/input/DragExchange.h"
#include "widgets/input/DragUI.h"
#include "widgets/input/EventTriggerListener.h"
#include "widgets/input/HoldButton.h"
#include "widgets/input/PassThroughButtons.h"
#include "widgets/input/TouchBox.h"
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

// Lets Lua scripts set up widgets on one shared graphic and then receive the pointer events of a
// scripted replay. The constructor registers the widget classes, installs the parsed pointer
// script and builds the scene around `item`. A test's script calls `replay` with a block name,
// which runs the frames in which the event system calls the widget's handlers, and these call Lua
// functions that record what they heard. Globals live in `env`, so they carry over from one
// RunScript to the next within a test.
class InputBindingTest : public testing::Test {
  protected:
    // The scripts run later, from the test bodies, when both `replay` and `item` are globals. The
    // check in here is an EXPECT, as gtest's fatal ASSERT macros cannot be used in a constructor.
    InputBindingTest() {
        engine::Log::SetConsoleEnabled(false);
        engine::Input::Reset();
        RegisterWidgetsScriptClasses(env);
        engine::InputScript::Error error;
        auto script = engine::InputScript::Parse(kPointerScript, &error);
        EXPECT_TRUE(script.has_value()) << error.line << ": " << error.message;
        engine::InputReplay::Install(std::make_shared<const engine::InputScript>(std::move(*script)));
        // Plays a block to its end before returning to Lua, so the script can assert on its next
        // line. The drag block has its last step on frame 4; the eight frames are 0 to 7, which
        // leaves three after the release. A longer block needs a higher bound. The ASSERT leaves
        // just this lambda: if Replay returns false the test is marked failed and no frames run,
        // but the script goes on.
        env.Global().Set("replay", std::function<void(std::string)>([this](const std::string& block) {
                             ASSERT_TRUE(engine::InputReplay::Replay(block));
                             for (int i = 0; i < 8; ++i) player.RunFrame(0.02);
                         }));
        Node* canvas = RectTransform::CreateNode("canvas");
        canvas->AddComponent<engine::Canvas>();
        canvas->AddComponent<engine::GraphicRaycaster>();
        item = RectTransform::CreateNode("item", canvas);
        // Centre 50, 50 and size 100 by 100 cover 0 to 100 on both axes, so the points of the
        // pointer script, from 20, 40 to 65, 40, hit this item.
        RectTransform::Of(item)->SetAnchoredPosition({50, 50});
        RectTransform::Of(item)->SetSizeDelta({100, 100});
        item->AddComponent<engine::Graphic>();
        Node::Create("events")->AddComponent<engine::EventSystem>();
        env.Global().Set("item", item);
    }
    // The replay, the input state and the console switch are static and outlive the fixture, so
    // they are undone here before the next test. This body runs before `env` and `player` are
    // destroyed.
    ~InputBindingTest() override {
        engine::InputReplay::Uninstall();
        engine::Input::Reset();
        engine::Log::SetConsoleEnabled(true);
    }

    // Declared before `env` so that it is built first and destroyed last: the interpreter holds
    // the `replay` closure, which uses this player, and goes away while the player still exists.
    engine::Player player;
    binding::LuaEnv env;
    Node* item = nullptr;
};

// Checks the order of events as well as their arrival. A press gives down, up, click; a drag gives
// down, begin, drag, up, end, so the up comes before the drag's end and no click follows. Repeated
// onDrag calls are folded into one entry, because the block has several moves. Handlers called
// from Lua take a hand-made event: position { 5, 6 } makes `clicked` 6.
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
    // The frame after Destroy gives a deferred removal time to finish before the script looks at
    // the count.
    engine::Destroy(listener);
    player.RunFrame(0.02);
    // `destroyed` is a global set by the first script's handler, so this second script can read
    // it. It is a count: a handler that ran twice would give 2 and fail.
    RunScript(env, "assert(destroyed == 1)");
}

// The buttons and helpers as scripts set them up, each in turn on the replayed item.
TEST_F(InputBindingTest, ScriptsDriveTheButtonsAndHelpersThroughReplayedPointers) {
    // Puts a widget on `item` by name. The declared result is the base Component, yet the script
    // calls members of the derived class on it, such as SetClickListener, so the binding has to
    // hand over the object's actual type. A new kind needs a branch here.
    env.Global().Set("add", std::function<engine::Component*(std::string)>(
                                [this](const std::string& kind) -> engine::Component* {
                                    if (kind == "CustomButton") return item->AddComponent<NR::CustomButton>();
                                    if (kind == "EngineDragCustomButton")
                                        return item->AddComponent<NR::EngineDragCustomButton>();
                                    if (kind == "ClickButtonExtension")
                                        return item->AddComponent<NR::ClickButtonExtension>();
                                    if (kind == "ClickButtonPassEventHandler")
                                        return item->AddComponent<NR::ClickButtonPassEventHandler>();
                                    if (kind == "GuideButton") return item->AddComponent<NR::GuideButton>();
                                    // The drag travels 45 in three moves of 15, from 20 to 65, but
                                    // the callback's dx adds up to 30, the length of two moves.
                                    // `type` reads 1 during the last onDrag and is 0 again after
                                    // the release.
                                    if (kind == "TouchBox") return item->AddComponent<NR::TouchBox>();
                                    if (kind == "HoldButton")
                                        return item->AddComponent<UIFramework::HoldButton>();
                                    if (kind == "DragEventTriggerListener")
                                        return item->AddComponent<UIFramework::DragEventTriggerListener>();
                                    if (kind == "BlockClickArea")
                                        return item->AddComponent<NR::BlockClickArea>();
                                    return nullptr;
                                }));
    // The widgets share one `item`, so a leftover would hear the next replay too. DestroyImmediate
    // removes it at once instead of leaving it to a later frame, and one frame passes before the
    // next widget is added.
    env.Global().Set("remove", std::function<void(engine::Component*)>([this](engine::Component* c) {
                         engine::DestroyImmediate(c);
                         player.RunFrame(0.02);
                     }));
    // The EventTriggerListener fetched in the TouchBox section stays on the item for the later
    // sections. Its onDrag is therefore set to nil before `t` is removed, as that function reads
    // `t` and the next drag would call it again.
    RunScript(env, R"(
        local b = add("CustomButton")
        local heard = {}
        b:SetClickListener(function(e) heard[#heard + 1] = "click " .. math.floor(e.position[1]) end, 11)
        b:SetDownListener(function(e) heard[#heard + 1] = "down" end)
        b.useAnimation = true
        b.downAnimationName = ""
        replay("press")
        assert(table.concat(heard, ", ") == "down, click 40", table.concat(heard, ", "))
        assert(b.audioAssetID == 11 and not b:OnTargetBeginDrag(engine.PointerEventData.New()))
        remove(b)

        local d = add("EngineDragCustomButton")
        local asked, ended = 0, 0
        d:SetBeginDragListener(function(e) asked = asked + 1; return false end)
        d:SetEndDragListener(function(e) ended = ended + 1 end)
        replay("drag")
        assert(asked == 1 and ended == 1)
        remove(d)

        local x = add("ClickButtonExtension")
        local clicks, starts = 0, 0
        x:AddClickBtnAction(function() clicks = clicks + 1 end)
        x:AddLongPressDownAction(function() starts = starts + 1 end)
        replay("press")
        assert(clicks == 1 and starts == 0, clicks .. " " .. starts)
        x:RemoveAllAction()
        assert(x:GetClickAction() == nil)
        remove(x)

        local p = add("ClickButtonPassEventHandler")
        local asks = 0
        p:AddClickAction(function() asks = asks + 1; return false end)
        p:SetPassDepth(2)
        replay("press")
        assert(asks == 1 and p.depth == 2)
        p:Clear()
        assert(p.depth == 1 and p:GetClickAction() == nil)
        remove(p)

        local g = add("GuideButton")
        local told = {}
        g:AddNormalClickAction(function(hit) told[#told + 1] = tostring(hit) end, true)
        g:SetTargetGameObject(item)
        replay("press")
        assert(table.concat(told, ",") == "false", table.concat(told, ","))  -- nothing under the guide itself
        remove(g)

        local t = add("TouchBox")
        local moved = 0
        t.onDragCallback = function(dx, dy) moved = moved + dx end
        local types = {}
        local l = QV.NR.EventTriggerListener.Get(item)
        l.onDrag = function() types[#types + 1] = t.type end
        replay("drag")
        assert(moved == 30, moved)
        assert(types[#types] == 1 and t.type == 0)
        l.onDrag = nil
        remove(t)

        local h = add("DragEventTriggerListener")
        local steps = {}
        h.BeginDragHandle = function(e) steps[#steps + 1] = "begin" end
        h.EndDragHandle = function(e) steps[#steps + 1] = "end" end
        replay("drag")
        assert(table.concat(steps, " ") == "begin end")
        remove(h)

        local hold = add("HoldButton")
        assert(hold.holdTime == 2 and hold.state == QV.UIFramework.HoldButton.HoldState.None)
        replay("press")
        assert(hold.state == QV.UIFramework.HoldButton.HoldState.Click)
        remove(hold)

        local block = add("BlockClickArea")
        block:SetBlockArea(item, function() end)
        assert(block:IsBlocked({ 40, 40 }) == false, "no page manager: never blocked")
        block:RemoveBlockArea(item)
    )");
}

// The members scripts reach on the slot, drop-box, scroll and animation helpers, called from Lua.
TEST_F(InputBindingTest, ScriptsReachTheSlotDropBoxScrollAndAnimationHelpers) {
    // The manager sits on the slots' parent and is added before them. Nothing here passes it to a
    // slot, so each slot has to find it, and the script checks that both hold the same one.
    Node* slots = RectTransform::CreateNode("slots");
    slots->AddComponent<NR::DragExchangeManager>();
    env.Global().Set("slotA", RectTransform::CreateNode("a", slots)->AddComponent<NR::DragExchange>());
    env.Global().Set("slotB", RectTransform::CreateNode("b", slots)->AddComponent<NR::DragExchange>());
    Node* box = RectTransform::CreateNode("box");
    Node* first = RectTransform::CreateNode("first", box);
    // In place before its parent gets the DropBox, which lists it as the single entry: position 1
    // in the Lua array, while its own `index` is 0.
    first->AddComponent<NR::DragUI>();
    env.Global().Set("dropBox", box->AddComponent<NR::DropBox>());
    env.Global().Set("dragUI", first->GetComponent<NR::DragUI>());
    env.Global().Set("list", RectTransform::CreateNode("list")->AddComponent<NR::DragEventScrollRect>());
    Node* button = Node::Create("button");
    auto* animator = button->AddComponent<engine::Animator>();
    env.Global().Set("anim", button->AddComponent<NR::ButtomAnim>());
    env.Global().Set("runAll", item->AddComponent<NR::ClickButtonRunAllAction>());
    player.RunFrame(0.02);  // start
    // The point 99999, 99999 lies on no slot, so GetExchangeNode gives nil. The script stops after
    // Close so that C++ can check the component before the next script opens it again.
    RunScript(env, R"(
        assert(slotA.dragMgr ~= nil and slotA.dragMgr == slotB.dragMgr and slotA.dragMgr.draging == nil)
        slotA.index = 3
        slotA.moveTime = 0
        slotA:SetExchangedAction(function(from, to) end)
        slotA:MoveToPos({ 5, 6, 0 }, 0)
        assert(type(slotA:IsContainsPoint({ 0, 0 })) == "boolean")
        assert(slotA.dragMgr:GetExchangeNode({ 99999, 99999 }) == nil)

        assert(#dropBox.dragUIs == 1 and dropBox.dragUIs[1] == dragUI and dragUI.index == 0)
        dragUI:SetDragEndCallBack(function(distances, index) end)
        dragUI:Close()
    )");
    EXPECT_FALSE(first->GetComponent<NR::DragUI>()->Enabled());
    // DragUp is compared with a tolerance because 0.673 has no exact binary form, while 500 does.
    // The click on `runAll` is called directly, without a replay, and runs its own action once
    // even with depth 2.
    RunScript(env, R"(
        dragUI:Open()
        assert(not dragUI.isOnDrag)
        dragUI:ResetPos()

        assert(list.DragDistance == 500 and math.abs(list.DragUp - 0.673) < 1e-6)
        list.DragDistance = 300

        assert(anim.enterAnimName == "button_in" and anim.exitAnimName == "button_out")
        anim:PlayEnterAnim()
        assert(anim.state == 1)

        runAll.depth = 2
        local own = 0
        runAll:AddOnClickAction(function() own = own + 1 end)
        runAll:OnPointerClick(engine.PointerEventData.New())
        assert(own == 1)
        assert(UI.Components.ClickRect.ClickRect ~= nil)
    )");
    EXPECT_TRUE(first->GetComponent<NR::DragUI>()->Enabled());
    // No frame runs between PlayEnterAnim and this check, so the requested animation has to be the
    // current state at once. The name is compared through its hash, as that is what the state info
    // holds.
    EXPECT_EQ(engine::Animator::StringToHash("button_in"),
              animator->GetCurrentAnimatorStateInfo(0).fullPathHash);
}

}  // namespace
}  // namespace QV::test
