// Scripts build a machine of their own states and drive it through a real interpreter.

#include <gtest/gtest.h>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "frame/tests/RunScript.h"
#include "frame/wrap_Frame.h"
#include "map/wrap_Map.h"

namespace Velvane::StreamingMap {
namespace {

// The script builds its states from tables of functions and asserts on its own trace, so a failing
// assert inside the interpreter fails the test. Its hooks on a composite run after the sub-state's
// on entry and update ("enter Open,enter Menu", "update Open,update Menu"), because the script
// supplies only the hook and does not wrap the base call itself. The request for Idle is refused,
// as Menu was asked for first with false.
TEST(StateMachineBindingTest, ScriptsDriveStatesAndSubStates) {
    engine::Log::SetConsoleEnabled(false);
    engine::Player player;
    engine::LogCapture log;
    binding::LuaEnv env;
    // Both sets of classes have to be registered before the script runs, since its first line
    // already reads Velvane.StreamingMap.
    QV::RegisterFrameScriptClasses(env);
    QV::RegisterMapScriptClasses(env);
    // The script passes this global to the machine's constructor, so it is set before the run.
    env.Global().Set("owner", engine::Node::Create("Owner"));
    // Three changes are counted in the end: into Idle, into Menu and the move to Shop. The last
    // change back to Idle comes after RemoveStateChanged and must not add a fourth.
    QV::test::RunScript(env, R"(
        local SM = Velvane.StreamingMap
        local hsm = SM.HierarchicalStateMachine(false, owner)
        local trace = {}
        local function traced(name)
            return { OnEnter = function() trace[#trace + 1] = "enter " .. name end,
                     OnExit = function() trace[#trace + 1] = "exit " .. name end,
                     Update = function() trace[#trace + 1] = "update " .. name end }
        end
        local menu = SM.CompositeState.New(hsm, "Menu", traced("Menu"))
        menu:Init({SM.State.New(hsm, "Open", traced("Open")), SM.State.New(hsm, "Shop", traced("Shop"))}, "Open")
        local changes = {}
        local id = hsm:AddStateChanged(function(a, b) changes[#changes + 1] = a .. ">" .. b end)
        hsm:Init({SM.State.New(hsm, "Idle", traced("Idle")), menu}, "Idle")
        assert(changes[1] == ">Idle", changes[1])
        hsm:ChangeState("Menu", false)
        hsm:ChangeState("Idle", true)
        assert(hsm.CurrentStateName == "Idle")
        hsm:Update()
        assert(hsm.CurrentStateName == "Menu::Open", hsm.CurrentStateName)
        assert(hsm:In("Menu") and hsm:In("Idle", "Menu") and hsm:In({"Menu"}) and not hsm:In("Open"))
        assert(hsm.CurrentState.Name == "Menu" and hsm.PreviousStateName == "Idle")
        assert(menu.CurrentState.Name == "Open" and menu:GetStateByName("Shop").Name == "Shop")
        hsm:ForceChangeState("Menu::Shop")
        assert(changes[#changes] == "Menu::Shop>Menu::Shop", changes[#changes])
        hsm:RemoveStateChanged(id)
        hsm:ForceChangeState("Idle")
        assert(#changes == 3)
        assert(table.concat(trace, ",") ==
            "enter Idle,exit Idle,enter Open,enter Menu,update Open,update Menu,exit Open,enter Shop," ..
            "exit Shop,exit Menu,enter Idle", table.concat(trace, ","))
        hsm:ForceChangeState("Nowhere")
        assert(hsm.CurrentStateName == "Idle")
    )");
    // The script can see only that the state stayed Idle, so the message is checked from this
    // side.
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Invalid state name: Nowhere"));
}

}  // namespace
}  // namespace Velvane::StreamingMap
