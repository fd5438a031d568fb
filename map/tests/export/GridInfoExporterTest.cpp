// The grid JSON: its keys in their fixed order, the bit maps and index lists of the "logic" layer, tricks by
// cell and general tricks' ids, and a round trip back through InitMap.

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "map/export/GridInfoExporter.h"
#include "map/grid/GeneralTrick.h"
#include "map/hex/TileMapUtil.h"
#include "map/tests/MapFixture.h"

namespace QV::TMapEdit::test {
namespace {

// rapidjson keeps members in the order they were parsed, so comparing this list checks the order
// of the keys as well as which ones exist.
std::vector<std::string> Keys(const rapidjson::Value& object) {
    std::vector<std::string> keys;
    for (const auto& m : object.GetObject()) keys.emplace_back(m.name.GetString());
    return keys;
}

// GetArray and GetInt assert on the JSON type, so the value has to be an array of numbers that fit
// an int.
std::vector<int> Ints(const rapidjson::Value& array) {
    std::vector<int> out;
    for (const auto& v : array.GetArray()) out.push_back(v.GetInt());
    return out;
}

class GridInfoExporterTest : public testing::Test {
  protected:
    // A 6 x 4 map: row 0 walkable, row 1 with an obstacle at x = 2 and walkable_2 at x = 4, born at (0, 2)
    // and (5, 2), the rest walkable.
    void SetUp() override {
        f.Open(6, 4);
        // Cells are indexed by row, y * 6 + x: the obstacle at (2, 1) is 8, walkable_2 at (4, 1)
        // is 10, and the born cells (0, 2) and (5, 2) are 12 and 17. The expected values below
        // rest on these numbers.
        f.logic->SetTile({2, 1, 0}, Sprite("obstacle"));
        f.logic->SetTile({4, 1, 0}, Sprite("walkable_2"));
        f.logic->SetTile({0, 2, 0}, Sprite("born"));
        f.logic->SetTile({5, 2, 0}, Sprite("born"));
    }
    // Hangs the trick under f.root, the object that Export passes on. The order of the calls is
    // the order in which the tricks are expected in the JSON.
    template <typename T>
    T* AddTrick(const std::string& name, int cell, int guid) {
        auto* trick = engine::Node::Create(name, f.root)->AddComponent<T>();
        trick->BindGridInfo(f.grid);
        trick->guid = guid;
        trick->SetPosition(cell);
        return trick;
    }
    rapidjson::Document Export() {
        // Kept in a member so that a test can also look at the raw text, such as its indent, which
        // parsing throws away.
        text = GridInfoExporter::ExportMapData(f.root, "abc123");
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot stand in a function that returns a document.
        EXPECT_FALSE(doc.HasParseError()) << text;
        return doc;
    }
    MapFixture f;
    std::string text;
};

TEST_F(GridInfoExporterTest, KeysComeInOrderAndLaddersOnlyWhenPainted) {
    struct Case {
        const char* name;
        std::vector<std::pair<glm::ivec3, const char*>> paint;
        std::vector<std::string> keys;
    };
    const std::vector<std::string> head = {"Version",  "id",         "compressWidth", "compressHeight",
                                           "walkable", "walkable_2", "born"};
    // Puts the optional ladder keys between the fixed head and the closing "tricks" and "flows",
    // so each case names just what differs.
    auto with = [&](std::vector<std::string> middle) {
        std::vector<std::string> keys = head;
        keys.insert(keys.end(), middle.begin(), middle.end());
        keys.insert(keys.end(), {"tricks", "flows"});
        return keys;
    };
    // In "both" the hidden ladder is painted first and in the lower column, yet "ladder" is
    // expected first: the key order is fixed and does not follow the paint.
    const std::vector<Case> cases = {
        {"no ladders", {}, with({})},
        {"a ladder", {{{3, 3, 0}, "ladder"}}, with({"ladder"})},
        {"a hidden ladder", {{{3, 3, 0}, "hide_ladder"}}, with({"hide_ladder"})},
        {"both", {{{1, 3, 0}, "hide_ladder"}, {{3, 3, 0}, "ladder"}}, with({"ladder", "hide_ladder"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new map for each case, so that a ladder painted by one does not add its key to the
        // next.
        MapFixture local;
        local.Open(3, 4);
        for (const auto& [cell, sprite] : c.paint) local.logic->SetTile(cell, Sprite(sprite));
        rapidjson::Document doc;
        doc.Parse(GridInfoExporter::ExportMapData(local.root, "v").c_str());
        ASSERT_TRUE(doc.IsObject());
        EXPECT_EQ(c.keys, Keys(doc));
        // No case paints a born cell, so "born" is written as an empty array where the ladder keys
        // would be left out.
        EXPECT_TRUE(doc["born"].IsArray());
    }
}

TEST_F(GridInfoExporterTest, TheFileHoldsTheLogicLayersMapsAndLists) {
    const rapidjson::Document doc = Export();
    // Two-space indent, as the scripts' files are written.
    EXPECT_EQ(0u, text.find("{\n  \"Version\": \"abc123\",\n  \"id\": \"Map\","));
    EXPECT_EQ(TileMapUtil::PackGridPos({6, 0, 0}), doc["compressWidth"].GetInt());
    EXPECT_EQ(TileMapUtil::PackGridPos({4, 0, 0}), doc["compressHeight"].GetInt());
    // Everything but the obstacle (index 8) is walkable, the walkable_2 cell (index 10) among them.
    const std::vector<int> walkable = Ints(doc["walkable"]);
    ASSERT_EQ(1u, walkable.size());
    // 24 cells fill bits 0 to 23, 0x00FFFFFF; clearing bit 8 (0x100) gives 0x00FFFEFF. One integer
    // is enough for the whole map.
    EXPECT_EQ(static_cast<int>(0x00FFFEFF), walkable[0]);
    EXPECT_EQ(std::vector<int>{1 << 10}, Ints(doc["walkable_2"]));
    // Born cells come as plain indices, unlike the two bit maps above, and they keep their bits in
    // "walkable" too.
    EXPECT_EQ((std::vector<int>{12, 17}), Ints(doc["born"]));
    EXPECT_TRUE(doc["tricks"].ObjectEmpty());
    EXPECT_TRUE(doc["flows"].ObjectEmpty());
}

TEST_F(GridInfoExporterTest, BoundsShrinkToThePaintedCellsBeforeIndexing) {
    // A layer painted away from the origin: indices count from its own corner.
    MapFixture local;
    // The upper ends are exclusive: columns 3 to 5 and rows 2 and 3. The born cell (4, 3) is one
    // row and one column from the corner (3, 2), so its index is 1 * 3 + 1 = 4.
    Paint(*local.logic, 3, 6, 2, 4, "walkable");
    local.logic->SetTile({4, 3, 0}, Sprite("born"));
    rapidjson::Document doc;
    doc.Parse(GridInfoExporter::ExportMapData(local.root, "").c_str());
    // Each packed size carries the exclusive upper bound and then the lower one, here 6 and 3 for
    // x. A map that starts at the origin has 0 in second place.
    EXPECT_EQ(TileMapUtil::PackGridPos({6, 3, 0}), doc["compressWidth"].GetInt());
    EXPECT_EQ(TileMapUtil::PackGridPos({4, 2, 0}), doc["compressHeight"].GetInt());
    EXPECT_EQ(std::vector<int>{4}, Ints(doc["born"]));
}

TEST_F(GridInfoExporterTest, TricksGoByCellInListOrderAndGeneralOnesAreFlows) {
    AddTrick<TrickChoice>("gate", 7, 41)->choiceTirckType = 3;
    AddTrick<GeneralTrick>("door", 2, 50);
    AddTrick<TrickChoice>("rock", 7, 42);
    AddTrick<GeneralTrick>("copy", 9, 50);
    auto* loose = AddTrick<TrickChoice>("loose", 3, 60);
    // Cleared after AddTrick has bound it; cell 3 must then be missing from the keys below.
    loose->gridInfo = nullptr;  // no grid: left out

    const rapidjson::Document doc = Export();
    const auto& tricks = doc["tricks"];
    // Cells stand in the order in which their first trick was added, 7, 2, 9, and not sorted by
    // number.
    EXPECT_EQ((std::vector<std::string>{"7", "2", "9"}), Keys(tricks));
    ASSERT_EQ(2u, tricks["7"].Size());
    EXPECT_EQ(41, tricks["7"][0]["guid"].GetInt());
    EXPECT_EQ(3, tricks["7"][0]["choiceTirckType"].GetInt());
    EXPECT_EQ(42, tricks["7"][1]["guid"].GetInt());
    // The keys common to the tricks come first and the choice's own key last.
    EXPECT_EQ((std::vector<std::string>{"type", "guid", "walkable", "touchable", "cost", "choiceTirckType"}),
              Keys(tricks["7"][0]));
    // Choices add no flow; the doubled general id is logged and written once, as null.
    EXPECT_EQ(std::vector<std::string>{"50"}, Keys(doc["flows"]));
    EXPECT_TRUE(doc["flows"]["50"].IsNull());
    EXPECT_TRUE(f.log.Contains("!!![ERROR] Same GUID: 50"));
}

TEST_F(GridInfoExporterTest, TheExportedMapReadsBackAsThePaintedWalkableCells) {
    const rapidjson::Document doc = Export();
    // The new node has no tile layer, so its walkable cells can come from nothing but the exported
    // numbers handed to InitMap.
    GridInformation& target = *engine::Node::Create("Copy")->AddComponent<GridInformation>();
    target.InitMap(doc["compressWidth"].GetInt(), doc["compressHeight"].GetInt(), Ints(doc["walkable"]));
    std::vector<int> painted;
    // 6 x 4 = 24 cells, less the obstacle at index 8, in rising order.
    for (int i = 0; i < 24; ++i)
        if (i != 8) painted.push_back(i);
    EXPECT_EQ(painted, target.WalkableList());
}

TEST_F(GridInfoExporterTest, AnObjectWithoutAGridExportsNothing) {
    auto* bare = engine::Node::Create("Bare");
    // A missing grid is reported by an empty string and a log entry, not by an exception, so a
    // caller has to check for the empty text.
    EXPECT_EQ("", GridInfoExporter::ExportMapData(bare, "v"));
    EXPECT_TRUE(f.log.Contains("no GridInformation on Bare"));
}

}  // namespace
}  // namespace QV::TMapEdit::test
