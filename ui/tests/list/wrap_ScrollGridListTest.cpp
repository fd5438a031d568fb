// Scripts fill, bind and trim the grid list through a real interpreter.

#include <gtest/gtest.h>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/content/EngineComponents.h"
#include "engine/core/Log.h"
#include "frame/tests/RunScript.h"
#include "frame/wrap_Frame.h"
#include "ui/tests/list/GridListWorld.h"
#include "ui/wrap_Ui.h"

namespace QV::UIFramework {
namespace {

// Each test gets a fresh interpreter, so the globals and counters its chunks leave behind cannot
// carry over; the chunks of one test share them.
class GridListBindingTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        engine::RegisterEngineComponents();
        RegisterFrameScriptClasses(env);
        RegisterUiScriptClasses(env);
    }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }
    void Run(const std::string& chunk) { test::RunScript(env, chunk); }
    // A fixture member, so it is destroyed after the grid world in the test body, whose list was
    // given script functions.
    binding::LuaEnv env;
};

TEST_F(GridListBindingTest, ScriptsAddBindAndTrimElements) {
    testing_support::GridListWorld w(false, {400, 300});
    env.Global().Set("grid", w.list);
    Run(R"(
        assert(grid.loadCountPerFrame == 24 and not grid.reuseItem and grid.scrollToSpeed > 0.19)
        grid.reuseItem = true
        names, done = {}, 0
        grid:SetItemBindFunction(function(data, obj, index)
            obj.name = data.title
            names[index] = obj.name
        end)
        grid:AddOnComplete(function() done = done + 1 end)
        for i = 1, 5 do grid:Add({title = 'cell' .. (i - 1)}) end
        assert(grid.Count == 5))");
    // A second frame with nothing new to load shows that the completion callback is not repeated:
    // done stays 1.
    w.Frame();
    w.Frame();
    // Index 5 is past the five elements and still has a position, column 1 of row 1, since that
    // follows from the index alone. Removal matches the stored table itself: a new table with an
    // equal title is not found.
    Run(R"(
        assert(names[0] == 'cell0' and names[4] == 'cell4', tostring(names[0]))
        assert(done == 1, done)
        local area = grid.DisplayAreaSize
        assert(area[1] == 4 and area[2] == 6)
        local p = grid:GetItemPosition(5)
        assert(p[1] == 100 and p[2] == -60, p[1] .. ',' .. p[2])
        local item = grid:Get(4)
        assert(item.Data.title == 'cell4' and item.IsHoldingDisplayObject)
        assert(grid:Get(5) == nil)
        grid:ClearByCount(2)
        assert(grid.Count == 2)
        assert(grid:Remove(grid:Get(1).Data) and not grid:Remove({title = 'cell0'}))
        assert(grid.Count == 1 and not grid:IsHorizontal()))");
}

}  // namespace
}  // namespace QV::UIFramework
