// The grid of a map object: layer lookups, ids, world lookups, and the tricks standing on its cells.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Physics.h"
#include "map/grid/TileMapObj.h"
#include "map/hex/TileMapUtil.h"
#include "map/support/MapRenderHooks.h"
#include "map/tests/MapFixture.h"

namespace QV::TMapEdit::test {
namespace {

// Covers the grid as the meeting point of layers, cell indices, world positions and tricks. Most
// tests open a 6 by 5 map, where a cell's index is y * 6 + x, and place tricks with this helper.
// It binds the grid first, because SetPosition does nothing without one, and calls SetValid
// because RefreshTricks drops tricks that lack it. Walkability and costs come in stages: InitMap
// loads the packed map, RefreshTricks gathers the tricks, and two further refreshes apply them.
TrickChoice* AddTrick(MapFixture& f, int index, bool walkable, int cost = 100) {
    auto* trick = engine::Node::Create("trick" + std::to_string(index), f.root)->AddComponent<TrickChoice>();
    trick->BindGridInfo(f.grid);
    trick->SetPosition(index);
    trick->SetWalkable(walkable);
    trick->SetCost(cost);
    trick->SetValid();
    return trick;
}

TEST(GridTest, SortingOrdersByExactName) {
    struct Case {
        const char* name;
        int order;
    };
    // Names are matched with their case, and a name that is not known, even an empty one, falls
    // back to 0, the same order as "logic".
    for (const Case& c : std::vector<Case>{{"logic", 0},
                                           {"floor", 1},
                                           {"trick", 100},
                                           {"building", 100},
                                           {"fog", 1000},
                                           {"Logic", 0},
                                           {"Fog", 0},
                                           {"", 0}})
        EXPECT_EQ(GridInformation::GetSortingOrder(c.name), c.order) << c.name;
}

TEST(GridTest, LayersIdsAndWorldLookups) {
    MapFixture f;
    f.Open(6, 5);
    auto* fog = engine::Node::Create("fog", f.root)->AddComponent<engine::TileMapLayer>();
    EXPECT_EQ(f.grid->GetLayerByName("fog"), fog);
    EXPECT_EQ(f.grid->GetLayerByName(""), nullptr);
    EXPECT_EQ(f.grid->GetLayerByName("Fog"), nullptr);

    f.grid->SetLayerActive("fog", false);
    // Switching a layer off sets its alpha to 0 and keeps the colour; the layer can still be
    // looked up and switched back on.
    EXPECT_EQ(fog->Color(), glm::vec4(1.0f, 1.0f, 1.0f, 0.0f));
    f.grid->SetLayerActive("fog", true);
    EXPECT_EQ(fog->Color(), glm::vec4(1.0f));
    // An unknown layer name must simply do nothing.
    f.grid->SetLayerActive("none", false);

    EXPECT_EQ(f.grid->GetTrickGUID(), 1);
    EXPECT_EQ(f.grid->GetTrickGUID(), 2);
    auto* trick = engine::Node::Create("t", f.root)->AddComponent<TrickChoice>();
    trick->BindGridInfo(f.grid);
    // Each GetTrickGUID call uses up a number, so after 1 and 2 the bound trick gets 3.
    EXPECT_EQ(trick->GetGuid(), 3);

    // The layer is painted, but InitMap has not run, so the grid has no walkable cells yet.
    EXPECT_FALSE(f.grid->GetWalkable(0));
    // A point off the map gives -1, which callers must test for before using it as an index.
    EXPECT_EQ(f.grid->GeIndexByWorldPos({-3.0f, 0.0f, 0.0f}), -1);
    EXPECT_EQ(f.grid->GeIndexByWorldPos({40.0f, 0.0f, 1.0f}), -1);
    // Index 17 is cell (5, 2), since 2 * 6 + 5 = 17. The nudge stays inside that hexagon, so the
    // point still maps to 17 and snaps back to its centre.
    EXPECT_EQ(f.grid->GeIndexByWorldPos(f.grid->GetWorldPosByIndex(17) + glm::vec3(0.3f, 0.0f, 0.2f)), 17);
    EXPECT_EQ(f.grid->GetCellCenterWorldPos(f.grid->GetWorldPosByIndex(17) + glm::vec3(0.3f, 0.0f, 0.2f)),
              f.grid->GetWorldPosByIndex(17));
    EXPECT_EQ(f.grid->GetMaxIndex(), 29);
    // Cell 21 is (3, 3); two steps east is (5, 3).
    EXPECT_EQ(f.grid->GetNeighborAtDistance(21, HexDirection::E, 2), 23);
}

TEST(GridTest, MapMovesWithItsNode) {
    MapFixture f;
    f.Open(3, 3);
    // World lookups go through the node's transform in both directions. With the origin at (10, 0,
    // 20), cell 1 lies one unit along x, at (11, 0, 20).
    f.root->GetTransform().SetPosition({10.0f, 0.0f, 20.0f});
    EXPECT_EQ(f.grid->GetWorldPosByIndex(0), glm::vec3(10.0f, 0.0f, 20.0f));
    EXPECT_EQ(f.grid->GeIndexByWorldPos({11.0f, 0.0f, 20.0f}), 1);
}

TEST(GridTest, ANewTrickAndItsPlaces) {
    MapFixture f;
    f.Open(6, 5);
    auto* trick = engine::Node::Create("t", f.root)->AddComponent<TrickChoice>();
    EXPECT_EQ(trick->GetCost(), 100);
    EXPECT_FALSE(trick->GetWalkable());
    EXPECT_FALSE(trick->GetTouchable());
    EXPECT_FALSE(trick->IsValid());

    trick->SetPosition(5);  // no grid yet: nothing
    EXPECT_EQ(trick->position, Cell(0, 0, 0));
    trick->BindGridInfo(f.grid);
    trick->SetPosition(5);
    const glm::vec3 centre = f.grid->GetWorldPosByIndex(5);
    EXPECT_EQ(trick->position, Cell(5, 0, 0));
    // The two overloads place the node differently: an index lifts it 0.3 above the cell's centre,
    // while a Cell puts it exactly on the centre.
    EXPECT_NEAR(trick->GetNode()->GetTransform().Position().y, centre.y + 0.3f, 1e-6);
    trick->SetPosition(Cell(5, 0, 0));
    EXPECT_EQ(trick->GetNode()->GetTransform().Position(), centre);
    EXPECT_EQ(trick->posIndex(), 5);

    trick->choiceTirckType = 2;
    const ExportDictionary out = trick->Export();
    std::vector<std::string> keys;
    for (const auto& entry : out) keys.push_back(entry.first);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"type", "guid", "walkable", "touchable", "cost", "choiceTirckType"}));
    EXPECT_EQ(out[0].second.text, "choice");
    EXPECT_EQ(out[5].second.number, 2);

    trick->ChangeScale(2.0f);
    EXPECT_EQ(trick->GetNode()->GetTransform().LocalScale(), glm::vec3(2.0f));
    trick->SetActive(false);
    EXPECT_FALSE(trick->IsActive());
}

TEST(GridTest, TricksSettleWalkabilityAndCosts) {
    MapFixture f;
    f.Open(6, 5);
    const auto size = TileMapUtil::CompressSize(*f.logic);
    // CompressSize and CompressMap must describe the same layer: the size pair tells InitMap which
    // cell each bit of the map stands for.
    f.grid->InitMap(size[0], size[1], TileMapUtil::CompressMap(*f.logic, nullptr));
    ASSERT_TRUE(f.grid->GetWalkable(8));

    AddTrick(f, 8, false);
    AddTrick(f, 8, true, 7);  // the later trick on the cell wins
    AddTrick(f, 9, false);
    AddTrick(f, 10, true, 3);
    AddTrick(f, 10, true, 4);  // a second walkable trick: its cost wins with a warning
    auto* invalid = engine::Node::Create("invalid", f.root)->AddComponent<TrickChoice>();
    invalid->BindGridInfo(f.grid);
    // SetValid is left out on purpose, so this trick must not count.
    invalid->SetPosition(11);

    f.grid->RefreshTricks();
    // Six tricks were placed and five were marked valid. Two tricks on one cell are two entries;
    // they are settled per cell only in the refreshes below.
    EXPECT_EQ(f.grid->GetTrickDic().size(), 5u);
    f.grid->RefreshWalkableListByTricks();
    f.grid->RefreshSearchCost();
    EXPECT_TRUE(f.grid->GetWalkable(8));
    EXPECT_FALSE(f.grid->GetWalkable(9));
    EXPECT_EQ(f.grid->SearchCost(8), 7);
    EXPECT_EQ(f.grid->SearchCost(10), 4);
    // Cell 12 has no trick and costs 1. The 100 that a new trick starts with applies only where a
    // trick stands.
    EXPECT_EQ(f.grid->SearchCost(12), 1);
    EXPECT_TRUE(f.log.Contains(engine::LogType::Warning, "cell 10"));
    f.player.RunFrame(0.02);
    // An invalid trick is not just left out of the list: its node is gone once a frame has run.
    EXPECT_TRUE(engine::World::Current().FindNode("invalid") == nullptr);
}

TEST(GridTest, DestroyTrickOfADoubledIdRemovesTheLaterEntry) {
    MapFixture f;
    f.Open(6, 5);
    TrickChoice* first = AddTrick(f, 1, true);
    TrickChoice* second = AddTrick(f, 2, true);
    // Two entries now share one id. DestroyTrick removes a single entry, the later one, so the
    // first trick stays in the list.
    second->guid = first->guid;
    ASSERT_EQ(f.grid->GetTrickDic().size(), 2u);
    f.grid->DestroyTrick(first->guid);
    ASSERT_EQ(f.grid->GetTrickDic().size(), 1u);
    EXPECT_EQ(f.grid->GetTrickDic()[0], first);
    // An id that no trick has leaves the list as it was.
    f.grid->DestroyTrick(999);
    EXPECT_EQ(f.grid->GetTrickDic().size(), 1u);
}

TEST(GridTest, CubeMoveOfPlacedObjects) {
    MapFixture f;
    f.Open(6, 5);
    auto* obj = engine::Node::Create("obj", f.root)->AddComponent<TileMapObj>();
    obj->Init({1, 1, 0});
    EXPECT_EQ(obj->GetNode()->Layer(), engine::LayerMask::NameToLayer("RaidMap"));
    TileMapUtil::CubeMove(*f.grid, *obj, 1, 0);
    // (1, 1) is cube (1, -2, 1); one step on z is (1, -3, 2), the cell (2, 2).
    EXPECT_EQ(obj->position, Cell(2, 2, 0));
    EXPECT_EQ(obj->GetNode()->GetTransform().Position(),
              f.logic->CellToWorld({2, 2, 0}) + glm::vec3(0.0f, 0.0f, 2.0f));

    TrickChoice* trick = AddTrick(f, 7, true);
    // Index 7 is cell (1, 1), cube (1, -2, 1). The last argument is added to cube x, giving (2,
    // -3, 1), which is cell (2, 1).
    TileMapUtil::CubeMove(*trick, 0, 1);
    EXPECT_EQ(trick->position, Cell(2, 1, 0));
    // The overload for a layer and a cell moves no object: it returns the world position of the
    // shifted cell.
    EXPECT_EQ(TileMapUtil::CubeMove(*f.logic, Cell(2, 1, 0), 0, -1), f.logic->CellToWorld({1, 1, 0}));
}

TEST(GridTest, RootNodesAreFoundOrMadeUnderTheGrid) {
    MapFixture f;
    // The first call makes the node and the second must find it again; otherwise repeated calls
    // would pile up roots of the same name.
    engine::Transform* made = TileMapUtil::GetRootNode("TrickRoot");
    EXPECT_EQ(made->GetNode()->Parent(), f.root);
    EXPECT_EQ(TileMapUtil::GetRootNode("TrickRoot"), made);
}

TEST(GridTest, TricksAskTheRenderHookForTheirProbeIntensity) {
    MapFixture f;
    auto* plain = engine::Node::Create("plain", f.root)->AddComponent<TrickChoice>();  // no hook: nothing
    std::vector<TrickBase*> asked;
    // The hook is shared state and this lambda holds a reference to a local vector, so it is
    // cleared again below, before the vector goes away.
    MapRenderHooks::Current().applyProbeIntensity = [&](TrickBase& trick) { asked.push_back(&trick); };
    auto* lit = engine::Node::Create("lit", f.root)->AddComponent<TrickChoice>();
    MapRenderHooks::Current().applyProbeIntensity = nullptr;
    // The hook runs while the component is being added. The earlier trick is not asked again when
    // a hook is set later.
    EXPECT_EQ(asked, std::vector<TrickBase*>{lit});
    (void)plain;
}

TEST(GridTest, GeneralTrickTypesLookUpByName) {
    GeneralTrickTypeSO types;
    types.keys = {"door", "chest", "door"};
    types.values = {1, 2, 3};
    EXPECT_EQ(types.TryGetValue("chest"), 2);
    // With a doubled key the first entry wins: "door" gives 1, not 3.
    EXPECT_EQ(types.TryGetValue("door"), 1);
    EXPECT_EQ(types.TryGetValue("gate"), std::nullopt);
    // Now there are three keys and two values. "c" is found at position 2, which has no value, so
    // the result is empty instead of a read past the end.
    types.values.pop_back();
    types.keys = {"a", "b", "c"};
    EXPECT_EQ(types.TryGetValue("c"), std::nullopt);
}

}  // namespace
}  // namespace QV::TMapEdit::test
