// Tile-map layers: painting grows the bounds, shrinking fits the painted cells, templates carry the painted
// cells and copies keep them, object tiles place a copy of their template per cell; the hex layout agrees
// with itself both ways.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/content/EngineComponents.h"
#include "engine/content/Template.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/tilemap/TileMap.h"

namespace engine {
namespace {

// The cast gives null both for an empty cell and for a tile of another kind, so an empty result
// does not tell the two apart.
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
    // The upper corner is exclusive: the furthest cell (5, 3, 0) gives (6, 4, 1), and a flat map
    // is one cell deep.
    EXPECT_EQ(layer->Bounds().max, glm::ivec3(6, 4, 1));
    layer->SetTile({0, 0, 0}, nullptr);
    // Clearing a cell that is already empty is allowed and must not upset the count of painted
    // cells checked below.
    layer->SetTile({0, 0, 0}, nullptr);
    EXPECT_EQ(layer->Bounds().max, glm::ivec3(6, 4, 1));  // clearing leaves the bounds
    layer->CompressBounds();
    // The cells left are (2, 1) and (5, 3), so only the lower corner moves.
    EXPECT_EQ(layer->Bounds().min, glm::ivec3(2, 1, 0));
    EXPECT_EQ(layer->Bounds().max, glm::ivec3(6, 4, 1));
    EXPECT_EQ(layer->PaintedCount(), 2);
    EXPECT_EQ(SpriteAt(*layer, {5, 3, 0}), "walkable");
    layer->ClearAllTiles();
    // With no painted cell left, fitting must collapse the bounds to zero width.
    layer->CompressBounds();
    EXPECT_EQ(layer->Bounds().Width(), 0);
}

TEST(TileMapTest, TemplatesListThePaintedCellsAndCopiesKeepThem) {
    Player player;
    // The template names its component by the text "TileMapLayer", so the component types have to
    // be registered before it is parsed and instantiated.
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
    // Two cells came from the template, one was cleared and one added; repainting (2, 1) changes
    // its tile but not the count.
    EXPECT_EQ(copied->PaintedCount(), 2);
    EXPECT_EQ(SpriteAt(*copied, {1, 1, 0}), "");
    EXPECT_EQ(SpriteAt(*copied, {2, 1, 0}), "walkable");
    EXPECT_EQ(SpriteAt(*copied, {4, 2, 0}), "born");
}

// The copies an object layer placed: its node's children named after the template and their cell.
std::vector<Node*> Copies(const TileMapLayer& layer, const std::string& templateName) {
    std::vector<Node*> out;
    // The search is tied to position 0, so it tests for a prefix, and the " (" keeps out names
    // that merely begin with the template's name. Destroyed children are skipped because they can
    // still be listed until the frame ends.
    for (Node* child : layer.GetNode()->Children())
        if (!child->IsDestroyed() && child->Name().rfind(templateName + " (", 0) == 0) out.push_back(child);
    return out;
}

// Compares axis by axis with a small tolerance, as world positions pass through the parents'
// transforms. The number printed on failure is the axis.
void ExpectNear(glm::vec3 expected, glm::vec3 actual) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(expected[i], actual[i], 1e-5f) << i;
}

TEST(TileMapTest, ObjectTilesPlaceOneCopyPerPaintedCell) {
    Player player;
    RegisterEngineComponents();
    Node* map = Node::Create("Map");
    // The offset makes world and local positions differ, so a copy placed without regard to its
    // parent would be caught.
    map->GetTransform().SetPosition({10.0f, 0.0f, 5.0f});
    auto* layer = Node::Create("building", map)->AddComponent<TileMapLayer>();
    Node* tree = Node::Create("tree", map);
    tree->SetActive(false);  // a template kept out of sight
    auto trees = std::make_shared<ObjectTile>("trees", tree);
    auto empty = std::make_shared<ObjectTile>("nothing");

    layer->SetTile({1, 1, 0}, trees);
    layer->SetTile({2, 1, 0}, trees);
    layer->SetTile({3, 1, 0}, empty);
    Node* first = layer->GetInstantiatedObject({1, 1, 0});
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(layer->GetNode(), first->Parent());
    // The copy is switched on although its template is inactive; otherwise a hidden template would
    // give invisible objects.
    EXPECT_TRUE(first->ActiveSelf());
    ExpectNear(layer->CellToWorld({1, 1, 0}), first->GetTransform().Position());
    EXPECT_EQ("tree (1, 1)", first->Name());
    EXPECT_EQ(nullptr, layer->GetInstantiatedObject({3, 1, 0})) << "a tile without a template shows nothing";
    EXPECT_EQ(2u, Copies(*layer, "tree").size());

    // Setting the same tile object again must not replace the copy, or any changes made to it
    // since would be lost.
    layer->SetTile({1, 1, 0}, trees);
    EXPECT_EQ(first, layer->GetInstantiatedObject({1, 1, 0})) << "its own tile again keeps the copy";

    // Moving the map carries the copies along.
    map->GetTransform().SetPosition({0.0f, 0.0f, 0.0f});
    ExpectNear(layer->CellToWorld({1, 1, 0}), first->GetTransform().Position());

    // Another tile, a cleared cell and a cleared layer take their copies away at the end of the frame.
    const Ref<Node> replaced(first);
    // The copies are about to be destroyed, so they are watched through weak references; raw
    // pointers such as first must not be used after the frame has run.
    const Ref<Node> cleared(layer->GetInstantiatedObject({2, 1, 0}));
    layer->SetTile({1, 1, 0}, std::make_shared<SpriteTile>("walkable", "walkable"));
    layer->ClearTile({2, 1, 0});
    // The layer forgets the copy at once, even though the node itself is only gone after the frame
    // below.
    EXPECT_EQ(nullptr, layer->GetInstantiatedObject({1, 1, 0}));
    player.RunFrame(0.016);
    EXPECT_EQ(nullptr, replaced.Get());
    EXPECT_EQ(nullptr, cleared.Get());
    layer->SetTile({4, 2, 0}, trees);
    const Ref<Node> last(layer->GetInstantiatedObject({4, 2, 0}));
    layer->ClearAllTiles();
    player.RunFrame(0.016);
    EXPECT_EQ(nullptr, last.Get());
    EXPECT_TRUE(Copies(*layer, "tree").empty());
    EXPECT_NE(nullptr, Ref<Node>(tree).Get()) << "the template stays";
}

TEST(TileMapTest, TemplatesAndCopiesCarryObjectTilesWithoutDoublingTheirCopies) {
    Player player;
    RegisterEngineComponents();
    std::string error;
    auto tpl = Template::Parse(
        R"({"name": "Map", "children": [
            {"name": "prefabs", "active": false, "children": [{"name": "tree"}]},
            {"name": "building", "components": [{"type": "TileMapLayer", "fields": {"tiles": [
                {"cell": [1, 1, 0], "tile": "trees", "prefab": {"node": "prefabs/tree"}},
                {"cell": [2, 1, 0], "tile": "trees", "prefab": {"node": "prefabs/tree"}},
                {"cell": [3, 1, 0], "tile": "road"}]}}]}]})",
        "map", &error);
    ASSERT_TRUE(tpl) << error;
    Node* map = Instantiate(*tpl);
    auto* layer = map->FindChild("building")->GetComponent<TileMapLayer>();
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(2u, Copies(*layer, "tree").size());
    const auto* trees = dynamic_cast<const ObjectTile*>(layer->GetTile({1, 1, 0}));
    ASSERT_NE(nullptr, trees);
    // The path in the prefab field is resolved within the new map, so the tile points at this
    // map's own tree and not at something shared between maps.
    EXPECT_EQ(map->FindChild("prefabs/tree"), trees->Template());
    EXPECT_EQ(trees, layer->GetTile({2, 1, 0})) << "cells of one key and template share their tile";
    // A cell entry without a prefab becomes a sprite tile of its key.
    EXPECT_EQ("road", SpriteAt(*layer, {3, 1, 0}));

    // A copy of the live map keeps the copies it copied, and its tiles use its own template.
    layer->GetInstantiatedObject({2, 1, 0})->SetTag("cut");
    Node* copy = Instantiate(*map);
    auto* copied = copy->FindChild("building")->GetComponent<TileMapLayer>();
    // Two and not four: the copied layer has to take over the children that came with it instead
    // of placing new ones beside them.
    ASSERT_EQ(2u, Copies(*copied, "tree").size());
    Node* second = copied->GetInstantiatedObject({2, 1, 0});
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(copied->GetNode(), second->Parent());
    EXPECT_EQ("cut", second->Tag());
    const auto* copiedTrees = dynamic_cast<const ObjectTile*>(copied->GetTile({1, 1, 0}));
    ASSERT_NE(nullptr, copiedTrees);
    // The template reference is moved to the copied map's own tree, so the copy does not depend on
    // the original map staying alive.
    EXPECT_EQ(copy->FindChild("prefabs/tree"), copiedTrees->Template());
    EXPECT_EQ("road", SpriteAt(*copied, {3, 1, 0}));

    // Copying only the layer leaves its template behind: the cells stay object tiles, now without one.
    Node* alone = Instantiate(*layer->GetNode());
    auto* bare = alone->GetComponent<TileMapLayer>();
    const auto* left = dynamic_cast<const ObjectTile*>(bare->GetTile({1, 1, 0}));
    // The cell must keep its kind even though the tree lies outside the copied part. A tile with a
    // null template shows nothing but is still an ObjectTile.
    ASSERT_NE(nullptr, left) << "no sprite tile of the key";
    EXPECT_EQ(nullptr, left->Template());
    EXPECT_EQ("road", SpriteAt(*bare, {3, 1, 0}));
}

TEST(TileMapTest, LayoutRoundTripsCellsAndShiftsOddRows) {
    HexGridLayout layout;
    layout.cellWidth = 2.0f;
    // Cell x 1 at width 2 starts at 2, and the odd row adds half a width, giving 3. The cell's y
    // runs along local z, one RowStep per row.
    EXPECT_EQ(layout.CellToLocal({1, 1, 0}), glm::vec3(3.0f, 0.0f, layout.RowStep()));
    // The range includes negative odd rows on purpose of the shift: in C++ -5 % 2 is -1, so a test
    // for a remainder of 1 would miss them and the round trip would fail.
    for (int y = -5; y <= 5; ++y)
        for (int x = -5; x <= 5; ++x)
            EXPECT_EQ(layout.LocalToCell(layout.CellToLocal({x, y, 0})), glm::ivec3(x, y, 0));
}

}  // namespace
}  // namespace engine
