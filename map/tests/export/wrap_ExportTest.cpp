// Scripts export a painted grid and read it back, and reach the scene map and a trial map's check points.

#include <gtest/gtest.h>

#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "binding/NativeModules.h"
#include "engine/core/Asset.h"
#include "frame/tests/RunScript.h"
#include "frame/wrap_Frame.h"
#include "map/export/SceneMap.h"
#include "map/export/TrialMapHolder.h"
#include "map/grid/GeneralTrick.h"
#include "map/tests/MapFixture.h"
#include "map/wrap_Map.h"

namespace QV::TMapEdit::test {
namespace {

// Gives scripts a 4 x 3 map, its grid and an object without a grid as the globals map, grid and
// bare.
class ExportBindingTest : public testing::Test {
  protected:
    void SetUp() override {
        // The classes have to be registered before a chunk runs, because the scripts reach the
        // exporter and the objects' methods through them.
        RegisterFrameScriptClasses(env);
        RegisterMapScriptClasses(env);
        f.Open(4, 3);
        // With four cells to a row the obstacle has index 1 and the ladder at (2, 2) index 2 * 4 +
        // 2 = 10; the scripts check for both numbers.
        f.logic->SetTile({1, 0, 0}, Sprite("obstacle"));
        f.logic->SetTile({2, 2, 0}, Sprite("ladder"));
        env.Global().Set("map", f.root);
        env.Global().Set("grid", f.grid);
        env.Global().Set("bare", engine::Node::Create("Bare"));
        env.RegisterModule("rapidjson", luaopen_rapidjson);
        // Made a global once, so that the chunks can call rapidjson.decode without a require of
        // their own.
        env.DoString("rapidjson = require('rapidjson')");
    }
    // SceneMap is static: its instance and loader would otherwise be seen by the next test.
    void TearDown() override {
        SceneMap::Reset();
        SceneMap::SetLoader(nullptr);
    }
    void Run(const std::string& chunk) { QV::test::RunScript(env, chunk); }
    MapFixture f;
    // Declared after the map so that it is destroyed first: the script state goes while the
    // objects its globals refer to still exist.
    binding::LuaEnv env;
};

TEST_F(ExportBindingTest, ScriptsExportAGridAndLoadItBack) {
    auto* general = engine::Node::Create("door", f.root)->AddComponent<GeneralTrick>();
    general->BindGridInfo(f.grid);
    general->SetPosition(5);
    auto* choice = engine::Node::Create("gate", f.root)->AddComponent<TrickChoice>();
    choice->BindGridInfo(f.grid);
    // The same cell as the general trick, so the list of cell 5 holds two entries and shows that
    // they keep the order in which they were added.
    choice->SetPosition(5);
    // Lua lists start at 1, while the cell indices inside them start at 0. The ladder appears
    // twice: as the plain index 10 in the document and as the bit 1 << 10 in the packed list. A
    // flow is marked true here, where the JSON writes null, since a Lua table cannot hold a key
    // whose value is nil. A nil grid raises a script error, but an object without a grid gives an
    // empty string.
    Run(R"(
        local E = QV.TMapEdit.GridInfoExporter
        local text = E.ExportMapData(map, "v1")
        local doc = rapidjson.decode(text)
        assert(doc.Version == "v1" and doc.id == "Map", text)
        assert(#doc.ladder == 1 and doc.ladder[1] == 10 and doc.hide_ladder == nil, text)
        grid:InitMap(doc.compressWidth, doc.compressHeight, doc.walkable)
        assert(not grid:GetWalkable(1) and grid:GetWalkable(0) and grid:GetWalkable(10))
        local size = E.GetPackedTilemapSize(grid)
        assert(size[1] == doc.compressWidth and size[2] == doc.compressHeight)
        local ladders = E.ExportPackedWalableList(grid, {"ladder"})
        assert(#ladders == 1 and ladders[1] == 1 << 10)
        assert(E.ExportLogicInfo(grid, "obstacle")[1] == 1)
        local tricks = E.ExportTrickList(grid)
        assert(#tricks[5] == 2 and tricks[5][1].type == "general" and tricks[5][2].type == "choice")
        local flows = E.ExportFlow(grid)
        assert(flows[tricks[5][1].guid] == true and flows[tricks[5][2].guid] == nil)
        assert(E.ExportMapData(bare, "v") == "")
        local ok, err = pcall(E.ExportLogicInfo, nil, "born")
        assert(not ok and err:find("GridInformation expected"), err)
    )");
}

TEST_F(ExportBindingTest, ScriptsReadSceneRootsAndTrialCheckPoints) {
    SceneMap::SetLoader([](std::string_view, std::function<void(engine::Object*)> done) {
        engine::Asset asset("scene_root_position", "SceneRootPosition",
                            R"({"NamePositions": [{"name": "city", "pos": [1, 2, 3]}]})");
        // The asset lives on the stack and is gone once the loader returns, so the positions have
        // to be taken over during this call; the script reads them later.
        done(&asset);
    });
    using namespace Components::TrialMap;
    auto* holder = engine::Node::Create("Trial")->AddComponent<TrialMapHolder>();
    for (int i = 0; i < 2; ++i) {
        auto* node = engine::Node::Create("p" + std::to_string(i), holder->GetNode());
        node->GetTransform().SetPosition({float(i), 0, 0});
        node->AddComponent<TrialCheckPoint>();
        holder->checkPoints.emplace_back(node);
    }
    env.Global().Set("holder", holder);
    env.Global().Set("second", holder->checkPoints[1]->GetComponent<TrialCheckPoint>());
    // Number 2 is the second point, at x = 1, while index 0 is the first. The callback is called
    // directly with 7, which is not the point's own number, to show that the argument itself
    // reaches the script function.
    Run(R"(
        local pos = QV.SceneMap.Instance:GetSceneCoordinate("city")
        assert(pos[1] == 1 and pos[2] == 2 and pos[3] == 3)
        local none = QV.SceneMap.Instance:GetSceneCoordinate("port")
        assert(none[1] == 0 and none[2] == 0 and none[3] == 0)
        holder:InitCheckPoints(nil)
        assert(holder:GetPosition(2)[1] == 1)
        assert(holder:GetGameObjectOnPos(0).name == "p0")
        holder:AddClickCallback(function(n) reported = n end)
        second.clickCallback(7)
        assert(reported == 7)
    )");
}

}  // namespace
}  // namespace QV::TMapEdit::test
