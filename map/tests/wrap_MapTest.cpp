// Scripts drive the bound grid through a real interpreter: they build path finding from a painted layer,
// ask for paths and read the HexCell members of the answer.

#include <gtest/gtest.h>

#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/content/PackageSettings.h"
#include "engine/core/Node.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Physics.h"
#include "engine/render/Rendering.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "frame/tests/RunScript.h"
#include "frame/wrap_Frame.h"
#include "map/InstallMap.h"
#include "map/grid/GeneralTrick.h"
#include "map/grid/PrefabTile.h"
#include "map/grid/TileMapObj.h"
#include "map/path/PathFindingHelper.h"
#include "map/tests/MapFixture.h"
#include "map/wrap_Map.h"
#include "widgets/wrap_Widgets.h"

namespace QV::TMapEdit::test {
namespace {

// Each test gets its own interpreter and its own 6 x 5 map. A cell's index is y * 6 + x, so cell
// 10 is column 4 of row 1, and the indices run from 0 to 29.
class MapBindingTest : public testing::Test {
  protected:
    void SetUp() override {
        RegisterFrameScriptClasses(env);
        RegisterMapScriptClasses(env);
        f.Open(6, 5);
        // Scripts reach the map only through these two globals; what else a test needs, it sets
        // itself before its first chunk.
        env.Global().Set("grid", f.grid);
        env.Global().Set("logic", f.logic);
    }
    void Run(const std::string& chunk) { QV::test::RunScript(env, chunk); }
    // Members are destroyed in reverse order, so the interpreter goes first, while the map objects
    // its globals refer to still exist. Keep env declared after f.
    MapFixture f;
    binding::LuaEnv env;
};

// Pins the number formats that scripts depend on. Odd rows sit half a cell to the right, so column
// 3 of row 5 has cube x = 3 - (5 - 1) / 2 = 1, z = 5 and y = -1 - 5 = -6; the three always sum to
// 0. The negative row -3 checks the same rule below zero: 4 + (-3 - 1) / 2 = 2.
TEST_F(MapBindingTest, ScriptsConvertCellsAndWalkDistances) {
    // The packed position 12293 is 3 * 4096 + 5. Cell 21 is column 3 of the odd row 3, so its
    // neighbours in rows 2 and 4 are columns 3 and 4: 15, 16, 27 and 28. The list includes the
    // cell itself, and its order is compared too. North-east of (3, 1) is (4, 2), because going up
    // from an odd row moves one column on.
    Run(R"(
        local U = QV.TMapEdit.TileMapUtil
        local cube = U.AxialToCubeCoordinate(3, 5)
        assert(cube[1] == 1 and cube[2] == -6 and cube[3] == 5)
        local cell = U.CubeToAxialCoordinate({4, -1, -3})
        assert(cell[1] == 2 and cell[2] == -3)
        assert(U.PackGridPos({5, 3, 0}) == 12293)
        local size = U.CompressSize(logic)
        assert(size[1] == 6 and size[2] == 5)
        local list = U.GetWalkableList(size[1], size[2], U.CompressMap(logic, nil))
        assert(#list == 30 and list[1] == 0 and list[30] == 29)
        local near = U.GetIndicesByDistance({21}, 1, logic)
        assert(table.concat(near, ",") == "27,20,28,21,15,22,16", table.concat(near, ","))
        local ne = U.GetNeighborCubeCo(U.AxialToCubeCoordinate(3, 1), U.HexDirection.NE, 1)
        local back = U.CubeToAxialCoordinate(ne)
        assert(back[1] == 4 and back[2] == 2)
        assert(QV.TMapEdit.GridInformation.GetSortingOrder("fog") == 1000)
        assert(#QV.Utils.CreateHexCellList() == 0)
    )");
}

// Follows one blocked cell from the trick to the search. Cell 8 lies on the straight line from 6
// to 10 in row 1, so the path has to go around it through another row.
TEST_F(MapBindingTest, ScriptsFindPathsAndReadTheirCells) {
    auto* trick = engine::Node::Create("t", f.root)->AddComponent<TrickChoice>();
    env.Global().Set("trick", trick);
    // The trick is bound, placed and made unwalkable before path finding is built, and the grid
    // then reports cell 8 as blocked. A path from a cell to itself is nil, not a list of one. The
    // string "8" must be refused although Lua would turn it into a number in arithmetic. The
    // path's cells are read before RecyclePath gives them back. Blocking cell 9 later makes its
    // HexCell nil, and a position off the map gives index -1.
    Run(R"(
        trick:BindGridInfo(grid)
        trick:SetPosition({3, 0, 0})
        local onCentre = trick.posIndex
        trick:SetPosition(8)
        trick:SetWalkable(false)
        assert(onCentre == 3)
        local ok, err = pcall(trick.SetPosition, trick, "8")
        assert(not ok and err:find("cell index or array of 3 numbers"), err)
        QV.TMapEdit.TileMapUtil.InitPathFingding(grid)
        assert(not grid:GetWalkable(8) and grid:GetWalkable(7))
        assert(grid:GetFindPath(7, 7) == nil)
        local path = grid:GetFindPath(6, 10)
        assert(path ~= nil and path[1].posIndex == 6 and path[#path].posIndex == 10)
        for _, cell in ipairs(path) do assert(cell.posIndex ~= 8) end
        local last = path[#path]
        assert(last.cost == 1 and last.pathFrom.posIndex == path[#path - 1].posIndex)
        local axial = last.AxialCoordinates
        assert(axial[1] == 4 and axial[2] == 1)
        local pos = grid:GetWorldPosByIndex(10)
        assert(math.abs(last.WolrdPos[1] - pos[1]) < 1e-5 and math.abs(last.WolrdPos[3] - pos[3]) < 1e-5)
        grid:RecyclePath(path)
        assert(grid:GetAdjecentIndex(7, 8) == 7)
        grid:SetWalkable(9, false)
        assert(grid:GetHexCell(9) == nil)
        grid:SetSearchCost(7, 4)
        assert(grid:GetHexCell(7).cost == 4)
        assert(grid:GeIndexByWorldPos({-5, 0, 0}) == -1)
        assert(trick:GetGuid() == 1 and trick.posIndex == 8)
    )");
}

// The first click chooses the start and the second the goal, after which the search reports
// through the callback. Nothing blocks row 1 here, so clicks on 6 and 9 give the straight path "6
// 7 8 9".
TEST_F(MapBindingTest, ScriptsTryPathsByClicks) {
    auto* helper = engine::Node::Create("helper", f.root)->AddComponent<PathFindingHelper>();
    env.Global().Set("helper", helper);
    // The script functions are stored before the first click, since the first click already
    // reports the start cell. PickCell answers with the largest 32-bit signed integer in this
    // setup, so a caller must not test for nil or -1.
    Run(R"(
        QV.TMapEdit.TileMapUtil.InitPathFingding(grid)
        local got, froms, tos = nil, {}, {}
        helper.setPathFrom = function(c) froms[#froms + 1] = c end
        helper.setPathTo = function(c) tos[#tos + 1] = c end
        helper:SetPathFindCallback(function(path)
            local s = {}
            for _, cell in ipairs(path) do s[#s + 1] = cell.posIndex end
            got = table.concat(s, " ")
        end)
        helper:Click(6)
        helper:Click(9)
        assert(got == "6 7 8 9", tostring(got))
        assert(froms[1] == 6 and tos[1] == 9)
        assert(helper:PickCell() == 2147483647)
    )");
}

TEST_F(MapBindingTest, ScriptsExportTricksAndPackByLogicTypeNames) {
    // Row 0: walkable, born, obstacle, trick; the rest of the 6 x 5 map stays walkable.
    f.logic->SetTile({1, 0, 0}, Sprite("born"));
    f.logic->SetTile({2, 0, 0}, Sprite("obstacle"));
    f.logic->SetTile({3, 0, 0}, Sprite("trick"));
    auto* trick = engine::Node::Create("t", f.root)->AddComponent<TrickChoice>();
    // Set from C++ before the script runs; the export below has to carry the same 2.
    trick->choiceTirckType = 2;
    env.Global().Set("trick", trick);
    // The map packs 32 cells into each integer, lowest bit first, and the Lua array starts at 1,
    // so cell i is bit i % 32 of entry i // 32 + 1. Choosing "born" and "trick" sets bits 1 and 3,
    // giving "010100". The number 2 selects the obstacle cell, so names and numbers may be mixed.
    // An empty list selects nothing, while nil selects all but the obstacle. Names are
    // case-sensitive. Counting the exported fields makes an added field fail the test as well as a
    // lost one.
    Run(R"(
        local U = QV.TMapEdit.TileMapUtil
        local function bits(map, n)
            local s = {}
            for i = 0, n - 1 do s[#s + 1] = (map[i // 32 + 1] >> (i % 32)) & 1 end
            return table.concat(s)
        end
        assert(bits(U.CompressMap(logic, {"born", "trick"}), 6) == "010100")
        assert(bits(U.CompressMap(logic, {"walkable", 2}), 6) == "101011")
        assert(bits(U.CompressMap(logic, {}), 6) == "000000")
        assert(bits(U.CompressMap(logic, nil), 6) == "110111")
        local ok, err = pcall(U.CompressMap, logic, {"Walkable"})
        assert(not ok and err:find("unknown LogicType 'Walkable'"), err)
        ok, err = pcall(U.CompressMap, nil, nil)
        assert(not ok and err:find("'layer'"), err)

        trick:BindGridInfo(grid)
        trick:SetWalkable(true)
        trick:SetCost(7)
        local e = trick:Export()
        assert(e.type == "choice" and e.guid == 1 and e.walkable == true and e.touchable == false)
        assert(e.cost == 7 and e.choiceTirckType == 2)
        local n = 0
        for _ in pairs(e) do n = n + 1 end
        assert(n == 6, n)
    )");
}

// The font size is changed only after two labels exist, to show that the setter reaches labels
// already made and not just later ones.
TEST_F(MapBindingTest, ScriptsLabelCells) {
    auto* helper = engine::Node::Create("helper", f.root)->AddComponent<PathFindingHelper>();
    auto* label = engine::Node::CreateWith<engine::RectTransform>("label");
    label->AddComponent<engine::RichText>();
    env.Global().Set("helper", helper);
    env.Global().Set("label", label);
    Run(R"(
        assert(helper.FontSize == 8)
        helper.textTemplate = label
        helper:SetLabel({1, 0, 0}, "a")
        helper:SetLabel({2, 0, 0}, "b")
        helper.FontSize = 10
        assert(helper.FontSize == 10)
    )");
    // A copy of the list, so it keeps its two entries when the helper's own list changes. Its
    // nodes are not touched again after the reset.
    const auto labels = helper->Labels();
    ASSERT_EQ(2u, labels.size());
    for (engine::Node* made : labels) EXPECT_EQ(10.0f, made->GetComponent<engine::RichText>()->FontSize());
    // Labels come back in the order they were set, so index 1 is the one for cell (2, 0).
    EXPECT_EQ("b", labels[1]->GetComponent<engine::RichText>()->GetText());
    Run("helper:Reset()");
    EXPECT_TRUE(helper->Labels().empty());
}

// Drives a trick through valid and invalid calls in one script; the expectations afterwards check
// that the invalid ones only logged and left the earlier result in place.
TEST_F(MapBindingTest, ScriptsDriveGeneralTricks) {
    auto* trick = engine::Node::Create("gate", f.root)->AddComponent<GeneralTrick>();
    auto* filter = trick->GetNode()->AddComponent<engine::MeshFilter>();
    auto* renderer = trick->GetNode()->AddComponent<engine::MeshRenderer>();
    // The trick's lists hold the addresses of these locals, so they have to live until the last
    // expectation has run.
    engine::Mesh closed("closed"), open("open");
    engine::Material stone("stone", "Lit"), wood("wood", "Lit");
    trick->meshes = {&closed, &open};
    trick->materials = {&stone, &wood};
    trick->activeGameObjects = {engine::Node::Create("a", trick->GetNode()),
                                engine::Node::Create("b", trick->GetNode())};
    trick->ExtendAttributes = {{1, 2, "key"}};
    trick->generalTrickType = 3;
    env.Global().Set("trick", trick);
    // Indices count from 0, as in C++: SetMash(1) picks the second mesh and material, and
    // SetMash(2) is one past the end. GetActiveGameObjects still returns both children after one
    // is hidden, so it lists the configured nodes, not the visible ones. The node has no Animator,
    // so PlayAnimation has to log and return without raising a script error. The export shows the
    // default cost of 100 because SetCost comes after it.
    Run(R"(
        assert(trick:GetMashCount() == 2 and #trick.meshes == 2)
        trick:SetMash(1)
        trick:SetMash(2)
        trick:DisplayChildByIndex(0)
        local shown = trick:GetActiveGameObjects()
        assert(#shown == 2 and shown[1] ~= nil)
        assert(trick:GetAnimator() == nil)
        trick:PlayAnimation("open", 0)
        assert(trick:ExportFlow() == nil)
        assert(trick:GetDefaultActive() and trick:GetDefaultDisplay())
        assert(trick:GetExtendAttributes()[1].param == "key")
        local e = trick:Export()
        assert(e.type == "general" and e.generalTrickType == 3 and e.cost == 100)
        trick:SetCost(4)
        assert(trick:GetCost() == 4)
    )");
    // Still the second mesh: the out-of-range call that followed did not replace or clear it.
    EXPECT_EQ(&open, filter->SharedMesh());
    EXPECT_EQ(&wood, renderer->SharedMaterial());
    EXPECT_TRUE(f.log.Contains("Index :2 meshes List error! check meshes setting!"));
    EXPECT_TRUE(f.log.Contains("PlayAnimation Error Not Animator Component!"));
    EXPECT_TRUE(trick->activeGameObjects[0]->ActiveSelf());
    EXPECT_FALSE(trick->activeGameObjects[1]->ActiveSelf());
}

TEST_F(MapBindingTest, ScriptsSetAPrefabTilesTemplate) {
    // Layer 9 must carry this name before the script assigns the prefab, as the assignment moves
    // the template onto it.
    engine::LayerMask::SetLayerName(9, "RaidMap");
    auto* building = engine::Node::Create("building", f.root)->AddComponent<engine::TileMapLayer>();
    auto tile = std::make_shared<PrefabTile>();
    // Placed while the tile has no template, so this cell has no instance and the script reads nil
    // for it.
    building->SetTile({1, 1, 0}, tile);
    engine::Node* house = engine::Node::Create("house", f.root);
    env.Global().Set("building", building);
    env.Global().Set("house", house);
    Run(R"(
        local tile = building:GetTile({1, 1, 0})
        assert(tile ~= nil and tile.Prefab == nil)
        assert(building:GetInstantiatedObject({1, 1, 0}) == nil)
        tile.Prefab = house
        assert(tile.Prefab == house)
        assert(building:GetTile({4, 4, 0}) == nil)
    )");
    EXPECT_EQ(house, tile->Template());
    EXPECT_EQ(9, house->Layer());
    // The same tile object is placed a second time, now with a template, and this time the cell
    // gets an instance.
    building->SetTile({2, 1, 0}, tile);
    Run(R"(assert(building:GetInstantiatedObject({2, 1, 0}) ~= nil))");
}

// The inactive grid comes first among the children and the active one sits a level deeper, so the
// search has to skip hidden nodes and go below direct children. A node without a grid gives nil.
TEST_F(MapBindingTest, TheInstalledFinderGivesScriptsTheFirstActiveGrid) {
    ASSERT_TRUE(InstallMap(engine::PackageSettings{}, nullptr));
    RegisterWidgetsScriptClasses(env);
    engine::Node* top = engine::Node::Create("loadedMap");
    engine::Node* hidden = engine::Node::Create("hidden", top);
    hidden->AddComponent<GridInformation>();
    hidden->SetActive(false);
    engine::Node* shown = engine::Node::Create("grid", engine::Node::Create("holder", top));
    env.Global().Set("top", top);
    env.Global().Set("found", shown->AddComponent<GridInformation>());
    env.Global().Set("empty", engine::Node::Create("empty"));
    Run(R"(
        local U = QV.NR.ComponentUtils
        assert(U.GetGridInfoInChildren(top) == found)
        assert(U.GetGridInfoInChildren(empty) == nil)
    )");
}

}  // namespace
}  // namespace QV::TMapEdit::test
