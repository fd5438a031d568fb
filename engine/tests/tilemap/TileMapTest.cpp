// Tile-map layers: painting grows the bounds, shrinking fits the painted cells, templates carry the painted
// cells and copies keep them; the hex layout agrees with itself both ways.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/content/EngineComponents.h"
#include "engine/content/Template.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/tilemap/TileMap.h"

namespace engine {
namespace {

std::string SpriteAt(const TileMapLayer& layer, glm::ivec3 cell) {
    const auto* tile = dynamic_cast<const SpriteTile*>(layer.GetTile(cell));
    return tile ? tile->Sprite() : "";
}

TEST(TileMapTest, PaintingClearingAndShrinking) {
    Player player;
    auto* layer = Node::Create("logic")->AddComponent<TileMapLayer>();
    auto walk = std::make_shared<SpriteTile>("walkable", "walkable");
    layer->SetTile({2, 1, 0}, walk);
    layer->SetTile({5, 3, 0}, walk);
    layer->SetTile({0, 0, 0}, walk);
    EXPECT_EQ(layer->Bounds().min, glm::ivec3(0, 0, 0));
    EXPECT_EQ(layer->Bounds().max, glm::ivec3(6, 4, 1));
    layer->SetTile({0, 0, 0}, nullptr);
    layer->SetTile({0, 0, 0}, nullptr);
    EXPECT_EQ(layer->Bounds().max, glm::ivec3(6, 4, 1));  // clearing leaves the bounds
    layer->CompressBounds();
    EXPECT_EQ(layer->Bounds().min, glm::ivec3(2, 1, 0));
    EXPECT_EQ(layer->Bounds().max, glm::ivec3(6, 4, 1));
    EXPECT_EQ(layer->PaintedCount(), 2);
    EXPECT_EQ(SpriteAt(*layer, {5, 3, 0}), "walkable");
    layer->ClearAllTiles();
    layer->CompressBounds();
    EXPECT_EQ(layer->Bounds().Width(), 0);
}

TEST(TileMapTest, TemplatesListThePaintedCellsAndCopiesKeepThem) {
    Player player;
    RegisterEngineComponents();
    std::string error;
    auto tpl = Template::Parse(
        R"({"name": "Map", "children": [{"name": "logic", "components": [{"type": "TileMapLayer", "fields":
            {"sortingOrder": 3, "tiles": [{"cell": [1, 1, 0], "tile": "walkable"},
                                          {"cell": [2, 1, 0], "tile": "obstacle"}]}}]}]})",
        "map", &error);
    ASSERT_TRUE(tpl) << error;
    Node* map = Instantiate(*tpl);
    auto* layer = map->FindChild("logic")->GetComponent<TileMapLayer>();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->SortingOrder(), 3);
    EXPECT_EQ(layer->Bounds().min, glm::ivec3(1, 1, 0));
    EXPECT_EQ(SpriteAt(*layer, {2, 1, 0}), "obstacle");

    // Repainted and cleared cells travel with a copy of the live node.
    layer->SetTile({1, 1, 0}, nullptr);
    layer->SetTile({4, 2, 0}, std::make_shared<SpriteTile>("born", "born"));
    layer->SetTile({2, 1, 0}, std::make_shared<SpriteTile>("walkable", "walkable"));
    Node* copy = Instantiate(*map);
    auto* copied = copy->FindChild("logic")->GetComponent<TileMapLayer>();
    EXPECT_EQ(copied->PaintedCount(), 2);
    EXPECT_EQ(SpriteAt(*copied, {1, 1, 0}), "");
    EXPECT_EQ(SpriteAt(*copied, {2, 1, 0}), "walkable");
    EXPECT_EQ(SpriteAt(*copied, {4, 2, 0}), "born");
}

TEST(TileMapTest, LayoutRoundTripsCellsAndShiftsOddRows) {
    HexGridLayout layout;
    layout.cellWidth = 2.0f;
    EXPECT_EQ(layout.CellToLocal({1, 1, 0}), glm::vec3(3.0f, 0.0f, layout.RowStep()));
    for (int y = -5; y <= 5; ++y)
        for (int x = -5; x <= 5; ++x)
            EXPECT_EQ(layout.LocalToCell(layout.CellToLocal({x, y, 0})), glm::ivec3(x, y, 0));
}

}  // namespace
}  // namespace engine
