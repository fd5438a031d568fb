// Scripts run the generator's steps on a grid and read back what they placed.

#include <gtest/gtest.h>

#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "frame/tests/RunScript.h"
#include "frame/wrap_Frame.h"
#include "map/tests/MapFixture.h"
#include "map/wrap_Map.h"

namespace QV::TMapEdit::test {
namespace {

// Drives the map generator through its Lua bindings: C++ sets up a small grid, shares it and its
// logic layer as Lua globals, and one script runs the steps. The script paints, links the chunks,
// asks for born and battle points, and looks the returned cells up on that same layer.
TEST(GeneratorBindingTest, ScriptsSeedAndRunTheSteps) {
    MapFixture f;
    binding::LuaEnv env;
    RegisterFrameScriptClasses(env);
    RegisterMapScriptClasses(env);
    f.grid->width = 2;
    f.grid->height = 1;
    f.grid->chunckRoadRate = 100;
    f.grid->chunckSeeds = {{3, 3}};
    f.grid->r_seed = 4;
    env.Global().Set("grid", f.grid);
    env.Global().Set("logic", f.logic);
    // Width 2 times height 1 gives the ChunckCount of 2 asserted in the script.
    QV::test::RunScript(env, R"(
        local M = QV.TMapEdit
        M.MapGeneraterUtil.RefreshRandomSeed(4)
        local gen = M.MapGenerater(grid)
        assert(gen.Valid and gen.ChunckCount == 2)
        gen:PaintLogicTile()
        gen:LinkChuncks()
        local kept = gen:CreateBornPoint({}, 0)
        assert(#kept == 1)
        assert(logic:GetSprite(kept[1]) == "born")
        local battles = gen:CreateBattlePoints()
        assert(#battles == #gen.BattleIdxes and #battles > 0)
        assert(logic:GetSprite(battles[1]) == "battle")
        M.MapResourcePool.Instance:Init("Assets/none", 1)
        assert(M.MapResourcePool.Instance:GetPathes(2) == nil)
        assert(M.MapResourcePool.Instance.folder == "Assets/none")
    )");
    // Init on a folder without the resource logs instead of raising a Lua error, so the log is
    // checked.
    EXPECT_TRUE(f.log.Contains("No [boss] in [Assets/none]"));
}

}  // namespace
}  // namespace QV::TMapEdit::test
