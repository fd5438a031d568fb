// Prefab tiles: the template goes to layer "RaidMap", and a layer painted with the tile keeps one copy of it
// on each painted cell, also when the painted content is shifted.

#include "map/grid/PrefabTile.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "engine/core/World.h"
#include "engine/render/Physics.h"
#include "map/hex/TileMapUtil.h"
#include "map/tests/MapFixture.h"

namespace QV::TMapEdit::test {
namespace {

TEST(PrefabTileTest, ThePrefabGoesToRaidMapAndACopyStandsOnEachPaintedCell) {
    MapFixture f;
    engine::LayerMask::SetLayerName(9, "RaidMap");
    auto* building = engine::Node::Create("building", f.root)->AddComponent<engine::TileMapLayer>();
    engine::Node* house = engine::Node::Create("house", f.root);
    auto tile = std::make_shared<PrefabTile>();
    tile->SetPrefab(house);
    EXPECT_EQ(house, tile->prefab.Get());
    EXPECT_EQ(house, tile->Template());
    EXPECT_EQ(9, house->Layer());

    const std::vector<Cell> painted = {{1, 1, 0}, {2, 1, 0}, {1, 2, 0}};
    for (const Cell& cell : painted) building->SetTile(cell, tile);
    for (const Cell& cell : painted) {
        engine::Node* copy = building->GetInstantiatedObject(cell);
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(9, copy->Layer());
        EXPECT_EQ(building->CellToWorld(cell), copy->GetTransform().Position());
    }

    // One cube step toward +z: every copy ends on its shifted cell, none is left on a cell no longer painted.
    TileMapUtil::CubeMove(*building, 1, 0);
    f.player.RunFrame(0.016);
    std::set<engine::Node*> seen;
    for (const Cell& cell : painted) {
        const Cell shifted = TileMapUtil::CubeToAxialCoordinate(
            TileMapUtil::AxialToCubeCoordinate(cell.x, cell.y) + Cell(0, -1, 1));
        engine::Node* copy = building->GetInstantiatedObject(shifted);
        ASSERT_NE(nullptr, copy) << shifted.x << "," << shifted.y;
        EXPECT_EQ(building->CellToWorld(shifted), copy->GetTransform().Position());
        seen.insert(copy);
    }
    size_t live = 0;
    for (engine::Node* child : building->GetNode()->Children())
        if (!child->IsDestroyed()) ++live;
    EXPECT_EQ(painted.size(), live);
    EXPECT_EQ(painted.size(), seen.size());

    // Without a template the tile data stay the defaults: nothing is placed.
    auto bare = std::make_shared<PrefabTile>();
    bare->SetPrefab(nullptr);
    building->SetTile({5, 5, 0}, bare);
    EXPECT_EQ(nullptr, building->GetInstantiatedObject({5, 5, 0}));
}

}  // namespace
}  // namespace QV::TMapEdit::test
