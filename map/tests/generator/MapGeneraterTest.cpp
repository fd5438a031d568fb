// The generator on a real grid: the layout and its roads, the steps in the tools' order, points, battle cuts,
// tricks and the resource pool, and that one seed gives one map.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/render/Physics.h"
#include "map/generator/MapGenerater.h"
#include "map/generator/MapGeneraterHelper.h"
#include "map/generator/MapGeneraterUtil.h"
#include "map/generator/MapResourcePool.h"
#include "map/grid/TileMapObj.h"
#include "map/hex/TileMapUtil.h"
#include "map/path/HexPathFinding.h"
#include "map/tests/MapFixture.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::TMapEdit::test {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, as opening a stream does not. The temporary stream is closed
// at the end of its statement, so the file is complete on return.
void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// A project folder with floors and buildings of style 1 (and of style 2, and a meta file) and trick kinds.
struct Project {
    Project() {
        const fs::path root = folder.Path();
        // The meta file and the floor of style 2 are there to be passed over: a pool set to style
        // 1 must list just the other two.
        for (const char* name : {"floor_1a.asset", "floor_1b.asset", "floor_1a.asset.meta", "floor_2a.asset"})
            Touch(root / TileMapUtil::TILE_FLOOR_BUILDING / name);
        for (const char* name : {"building_1a.png", "building_2a.png"})
            Touch(root / TileMapUtil::SPRITE_FLOOR_BUILDING / name);
        for (const char* name :
             {"battle_a.png", "battle_b.png", "chest_a.png", "other_a.png", "treasure_a.png"})
            Touch(root / "Assets/raid" / name);
        // The project folder is a static setting of the pool, so it has to be taken back when the
        // test ends.
        MapResourcePool::SetProjectFolder(root.string());
    }
    // The body runs before the folder member is destroyed, so the pool stops pointing at the
    // folder before it is deleted.
    ~Project() { MapResourcePool::SetProjectFolder(""); }
    testsupport::TempFolder folder;
};

// Everything a run leaves behind, held as plain values. It can be compared with one operator and
// stays usable after the map it came from is gone.
struct Generated {
    std::map<std::pair<int, int>, std::string> logic, floor;
    std::vector<std::string> objects;
    std::vector<glm::ivec3> born, ladder, battles;
    bool operator==(const Generated&) const = default;
};

std::map<std::pair<int, int>, std::string> Tiles(const engine::TileMapLayer& layer) {
    std::map<std::pair<int, int>, std::string> out;
    // The upper bounds are exclusive. An empty cell makes the cast give null and is left out, so
    // two layers are equal when their painted cells are, whatever their bounds.
    const auto& b = layer.Bounds();
    for (int y = b.min.y; y < b.max.y; ++y)
        for (int x = b.min.x; x < b.max.x; ++x)
            if (const auto* t = dynamic_cast<const engine::SpriteTile*>(layer.GetTile({x, y, 0})))
                out[{x, y}] = t->Sprite();
    return out;
}

class MapGeneraterTest : public testing::Test {
  protected:
    void SetUp() override { Configure(*f.grid); }
    // Static, so that RunWithSeed can set up a map of its own in just the same way.
    static void Configure(GridInformation& g) {
        // PaintFloor needs a layer called "floor", and Run reads it back by that name.
        engine::Node::Create("floor", g.GetNode())->AddComponent<engine::TileMapLayer>();
        g.r_seed = 7;
        g.width = 3;
        g.height = 2;
        // The gaps leave free cells between the chunks, which the connecting roads then cross.
        g.hGap = 2;
        g.vGap = 2;
        g.fillRate = 100;
        g.chunckRoadRate = 60;
        g.chunckObstRate = 30;
        g.jointsWidth = 2;
        g.jointsFillRate = 50;
        // Each pair is a size and how often it comes: four chunks of 4 and three of 5 make seven
        // sizes, exactly what a layout of 3 x 2 slots asks for. The trick seeds pair a kind with a
        // count in the same way.
        g.chunckSeeds = {{4, 4}, {5, 3}};
        g.trickSeeds = {{3, 2}, {5, 1}};
    }
    // The tools' order of steps, from the seed on.
    static Generated Run(MapFixture& m) {
        // Has to come before the generator is built, as the constructor already draws random
        // numbers for the layout. Each later step draws from the same sequence, so changing their
        // order changes the map.
        MapGeneraterUtil::RefreshRandomSeed(m.grid->r_seed);
        MapGenerater gen(m.grid);
        EXPECT_TRUE(gen.Valid());
        // Floors, buildings and tricks take their files from the pool, so it must be filled before
        // those steps run.
        MapResourcePool::Instance().Init("Assets/raid", m.grid->fbStyle);
        Generated out;
        gen.PaintLogicTile();
        gen.LinkChuncks();
        std::vector<glm::ivec3> blocks;
        auto& chuncks = gen.MutableChuncks();
        // The three point steps share one signature and run through member pointers, each paired
        // with the list that takes its result. Both kinds of ladder go into the same list.
        for (auto [points, step] : {std::pair{&out.born, &MapGenerater::CreateBornPoint},
                                    std::pair{&out.ladder, &MapGenerater::CreateLadderPoint},
                                    std::pair{&out.ladder, &MapGenerater::CreateHideLadderPoint}}) {
            // Returns the point together with the cells around it that must stay free, here up to
            // distance 2, or nothing when no place was found.
            const auto kept = (gen.*step)(chuncks, blocks, 2);
            // A missing point is recorded as -1, so that two runs differ if only one of them found
            // a place.
            points->push_back(kept.empty() ? glm::ivec3(-1) : kept.front());
            // The blocked cells pile up, which keeps each later point, and then the tricks, away
            // from those already placed.
            blocks.insert(blocks.end(), kept.begin(), kept.end());
        }
        out.battles = gen.CreateBattlePoints(gen.Mst(), gen.Joints());
        gen.CreateTrickPoint(blocks, chuncks);
        gen.PaintFloor();
        gen.PaintBuildings();
        gen.PaintTricks();
        out.logic = Tiles(*m.logic);
        out.floor = Tiles(*m.grid->GetLayerByName("floor"));
        for (const char* root : {"_Build_", "_TRICK_choice"})
            for (engine::Node* child : TileMapUtil::GetRootNode(root)->GetNode()->Children()) {
                const glm::vec3 p = child->GetTransform().Position();
                // Name and position are turned into text, because node pointers would differ
                // between two equal maps.
                out.objects.push_back(child->Name() + " " + std::to_string(p.x) + " " + std::to_string(p.z));
            }
        return out;
    }
    // Runs on a new fixture, so that no tile of an earlier run is left on the layer.
    static Generated RunWithSeed(int seed) {
        MapFixture m;
        Configure(*m.grid);
        m.grid->r_seed = seed;
        return Run(m);
    }
    Project project;
    // Declared after the project, so the map is destroyed while the project folder still exists.
    MapFixture f;
};

TEST_F(MapGeneraterTest, OneSeedGivesOneMapAndAnotherSeedAnother) {
    const Generated first = Run(f);
    EXPECT_FALSE(first.logic.empty());
    EXPECT_FALSE(first.floor.empty());
    EXPECT_FALSE(first.objects.empty());
    // Seed 7 is the one Configure sets, so both runs have the same settings and differ just in
    // their fixture.
    EXPECT_EQ(first, RunWithSeed(7));
    EXPECT_FALSE(first == RunWithSeed(8));
}

TEST_F(MapGeneraterTest, ChunksFillTheirSlotsWithoutOverlapAndJoinByTheTree) {
    MapGeneraterUtil::RefreshRandomSeed(11);
    MapGenerater gen(f.grid);
    // Three by two slots at a fill rate of 100 give six chunks.
    ASSERT_EQ(6u, gen.Chuncks().size());
    // Sizes 4 and 5 mixed in each row: rows advance by their tallest chunk, so no two chunks share a cell.
    std::set<std::pair<int, int>> squares;
    int areas = 0;
    std::set<int> sizes;
    for (const HexChunck& c : gen.Chuncks()) {
        // The sum of the areas equals the number of distinct cells only if no cell belongs to two
        // chunks.
        areas += c.size * c.size;
        sizes.insert(c.size);
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x) squares.insert({c.xOffset + x, c.yOffset + y});
    }
    // Both sizes must really occur, or the check for overlap would say nothing about rows of mixed
    // height.
    EXPECT_EQ((std::set<int>{4, 5}), sizes);
    EXPECT_EQ(static_cast<size_t>(areas), squares.size());
    // One joint per chunk, the tree over them, then the connecting road cells, each position once.
    EXPECT_EQ(5u, gen.Mst().size());
    std::set<std::pair<int, int>> joints;
    for (const auto& j : gen.Joints()) joints.insert({j->axialPos.x, j->axialPos.y});
    // Equal counts mean that no position is held twice.
    EXPECT_EQ(gen.Joints().size(), joints.size());
    // More than the six joints of the chunks: the connecting road cells have been added to the
    // same list.
    EXPECT_GT(gen.Joints().size(), 6u);
    for (const auto& a : gen.Appends()) EXPECT_EQ(1u, joints.count({a->axialPos.x, a->axialPos.y}));
}

TEST_F(MapGeneraterTest, NoSlotsFilledGivesNoChunkJointOrEdge) {
    // An empty layout is a valid result, unlike the seed list that is too short in the next test.
    f.grid->fillRate = 0;
    MapGeneraterUtil::RefreshRandomSeed(1);
    MapGenerater gen(f.grid);
    EXPECT_TRUE(gen.Valid());
    EXPECT_TRUE(gen.Chuncks().empty());
    EXPECT_TRUE(gen.Joints().empty());
    EXPECT_TRUE(gen.Mst().empty());
}

TEST_F(MapGeneraterTest, ASeedListTooShortForTheLayoutMakesNoMap) {
    // One entry of size 4 repeated six times, one fewer than the layout reads. The constructor
    // does not throw; it logs the shortage and leaves Valid false, so callers have to ask before
    // going on.
    f.grid->chunckSeeds = {{4, 6}};  // 6 sizes; 3 x 2 slots read 7
    MapGenerater gen(f.grid);
    EXPECT_FALSE(gen.Valid());
    EXPECT_TRUE(gen.Chuncks().empty());
    EXPECT_TRUE(f.log.Contains("[MapGenerater] chunckSeeds hold 6 chunk sizes, 3 x 2 slots need 7"));
}

TEST_F(MapGeneraterTest, AChunkWithoutRoadsGivesNoJoint) {
    f.grid->width = 2;
    f.grid->height = 1;
    // The chunks are still made and counted, but a joint is taken from a road cell, and they have
    // none.
    f.grid->chunckRoadRate = 0;
    MapGeneraterUtil::RefreshRandomSeed(1);
    MapGenerater gen(f.grid);
    EXPECT_EQ(2u, gen.Chuncks().size());
    EXPECT_TRUE(gen.Joints().empty());
}

TEST_F(MapGeneraterTest, PointsTakeAnArcCellAndKeepTheirDistanceFree) {
    // One all-road chunk: corner cells have few neighbours in one arc.
    f.grid->width = 1;
    f.grid->height = 1;
    f.grid->chunckRoadRate = 100;
    // Two sizes for a single slot; the chunk is 4 x 4 cells, all of them road.
    f.grid->chunckSeeds = {{4, 2}};
    MapGeneraterUtil::RefreshRandomSeed(3);
    MapGenerater gen(f.grid);
    gen.PaintLogicTile();
    auto& chuncks = gen.MutableChuncks();
    // The step writes to the tile layer and also changes the cell's type in the chunk, which is
    // why it takes the chunks from MutableChuncks. Both effects are checked below.
    const auto kept = gen.CreateBornPoint(chuncks, {}, 0);
    ASSERT_EQ(1u, kept.size());  // distance 0: only the point
    auto* tile = dynamic_cast<engine::SpriteTile*>(f.logic->GetTile(kept[0]));
    ASSERT_NE(nullptr, tile);
    EXPECT_EQ("born", tile->Sprite());
    int born = 0;
    for (const auto& c : chuncks[0].cells) born += c->cellType == HexChunckCellType::born;
    EXPECT_EQ(1, born);
    // Distance 1 keeps the ladder and its neighbours on the map free; the born cell is blocked for it.
    const auto ring = gen.CreateLadderPoint(chuncks, kept, 1);
    glm::ivec3 ladder(-1);
    // The returned list holds the ladder along with its surroundings, so the ladder itself is
    // looked up by its sprite on the layer.
    for (const auto& [cell, sprite] : Tiles(*f.logic))
        if (sprite == "ladder") ladder = {cell.first, cell.second, 0};
    EXPECT_NE(kept[0], ladder);
    EXPECT_NE(ring.end(), std::find(ring.begin(), ring.end(), ladder));
    // The ladder with all six neighbours makes 7 cells. At a corner of the map as few as two
    // neighbours exist, which leaves 3.
    EXPECT_GE(ring.size(), 3u);
    EXPECT_LE(ring.size(), 7u);
}

TEST_F(MapGeneraterTest, WithoutAnArcCellTheErrorNamesTheSeedAndARoadIsDrawn) {
    // A ring of six road cells around an empty centre: each has two neighbours with gaps on both sides.
    HexChunckCells ring;
    // Neighbours are found in cube coordinates and turned back into map positions, because the
    // step to a neighbour differs between odd and even rows there.
    const glm::ivec3 centre = TileMapUtil::AxialToCubeCoordinate(5, 5);
    for (int d = 0; d < 6; ++d)
        ring.push_back(std::make_shared<HexChunckCell>(
            HexChunckCellType::road, TileMapUtil::CubeToAxialCoordinate(TileMapUtil::GetNeighborCubeCo(
                                         centre, static_cast<HexDirection>(d), 1))));
    // An empty layout gives a generator that adds no chunks of its own; the cells under test are
    // passed in.
    f.grid->fillRate = 0;
    MapGenerater gen(f.grid);
    EXPECT_EQ(nullptr, gen.RandomAnUnblockPoint(ring));
    EXPECT_TRUE(f.log.Contains("no unblockPoint : seed 7"));
    // The cells were created without links, so a count of 2 shows that the call above linked them
    // before it looked for an arc.
    for (const auto& c : ring) EXPECT_EQ(2, c->NeighborCount());
}

TEST_F(MapGeneraterTest, BattlePointsCutEveryRouteAndPathFindingIsTornDown) {
    MapGeneraterUtil::RefreshRandomSeed(21);
    MapGenerater gen(f.grid);
    gen.PaintLogicTile();
    gen.LinkChuncks();
    const auto battles = gen.CreateBattlePoints(gen.Mst(), gen.Joints());
    EXPECT_FALSE(battles.empty());
    // The step sets up path finding for its own use and has to take it down again; the check
    // further on must therefore set it up anew.
    EXPECT_FALSE(f.grid->PathFinding().isValid());
    std::set<std::pair<int, int>> unique;
    for (const auto& b : battles) {
        unique.insert({b.x, b.y});
        auto* tile = dynamic_cast<engine::SpriteTile*>(f.logic->GetTile(b));
        ASSERT_NE(nullptr, tile);
        EXPECT_EQ("battle", tile->Sprite());
    }
    EXPECT_EQ(battles.size(), unique.size());
    // With the battle cells closed, no tree edge has a route left.
    TileMapUtil::InitPathFingding(*f.grid);
    // Path finding works on cell indices while the battle points are map positions, so each is
    // converted with the logic layer.
    for (const auto& b : battles) f.grid->SetWalkable(TileMapUtil::CellToIndex(b, *f.logic), false);
    for (const HexEdge& e : gen.Mst()) {
        // An edge stores two positions in the joint list, not cells, so the tree and the joints
        // must come from the same generator.
        const int from = TileMapUtil::CellToIndex(gen.Joints()[e.v]->axialPos, *f.logic);
        const int to = TileMapUtil::CellToIndex(gen.Joints()[e.w]->axialPos, *f.logic);
        auto path = f.grid->GetFindPath(from, to);
        // A null path and an empty one both mean that there is no route.
        EXPECT_TRUE(!path || path->empty());
        // Hands the path back after the last look at it; it is moved from and must not be read
        // again.
        GridInformation::RecyclePath(std::move(path));
    }
}

TEST_F(MapGeneraterTest, JointsAlreadySeparatedGiveNoBattlePoint) {
    // Two cells with an obstacle wall between them.
    Paint(*f.logic, 0, 5, 0, 3, "walkable");
    // The wall fills column 2 in all three rows, so there is no way round it from (0, 1) to (4,
    // 1).
    for (int y = 0; y < 3; ++y) f.logic->SetTile({2, y, 0}, Sprite("obstacle"));
    f.grid->fillRate = 0;
    MapGenerater gen(f.grid);
    const HexChunckCells ends = {
        std::make_shared<HexChunckCell>(HexChunckCellType::road, glm::ivec3(0, 1, 0)),
        std::make_shared<HexChunckCell>(HexChunckCellType::road, glm::ivec3(4, 1, 0))};
    // The tree and its ends are passed in directly, so the generator's empty layout does not
    // matter. With no route to cut, no cell becomes a battle point.
    EXPECT_TRUE(gen.CreateBattlePoints({HexEdge{0, 1, 4.0f}}, ends).empty());
    EXPECT_TRUE(gen.BattleIdxes().empty());
}

TEST_F(MapGeneraterTest, MoreTrickSeedsThanTrickCellsUseEachCellOnce) {
    Paint(*f.logic, 0, 4, 0, 2, "walkable");
    f.logic->SetTile({1, 0, 0}, Sprite("trick"));
    f.logic->SetTile({3, 1, 0}, Sprite("trick"));
    // Indices count from the corner of the bounds. On this 4 x 2 map the trick cells (1, 0) and
    // (3, 1) get 1 and 1 * 4 + 3 = 7.
    f.logic->CompressBounds();
    // Six tricks are asked for and two cells exist. The first entry, kind 3 twice, uses up both,
    // so kind 5 gets no cell and both nodes are called choice_3.
    f.grid->trickSeeds = {{3, 2}, {5, 4}};
    f.grid->fillRate = 0;
    MapResourcePool::Instance().Init("Assets/raid", 1);
    MapGenerater gen(f.grid);
    gen.PaintTricks();
    const auto& children = TileMapUtil::GetRootNode("_TRICK_choice")->GetNode()->Children();
    ASSERT_EQ(2u, children.size());
    std::set<int> cells;
    for (engine::Node* node : children) {
        auto* trick = node->GetComponent<TrickChoice>();
        ASSERT_NE(nullptr, trick);
        EXPECT_EQ("choice_3", node->Name());
        cells.insert(trick->posIndex());
        EXPECT_FALSE(trick->GetWalkable());
        EXPECT_TRUE(trick->GetTouchable());
        EXPECT_EQ(1, trick->GetCost());
        EXPECT_EQ(3, trick->choiceTirckType);
        // The cell's world position, moved by its row along z.
        EXPECT_EQ(f.logic->CellToWorld(trick->position) + glm::vec3(0, 0, trick->position.y),
                  node->GetTransform().Position());
    }
    EXPECT_EQ((std::set<int>{1, 7}), cells);
    // The roots hang on "RaidMap".
    EXPECT_EQ(engine::LayerMask::NameToLayer("RaidMap"),
              TileMapUtil::GetRootNode("_TRICK_choice")->GetNode()->Layer());
}

TEST_F(MapGeneraterTest, NoCollectedTrickPositionWritesNothing) {
    f.grid->width = 1;
    f.grid->height = 1;
    f.grid->chunckRoadRate = 100;
    f.grid->chunckSeeds = {{2, 2}};
    MapGeneraterUtil::RefreshRandomSeed(2);
    MapGenerater gen(f.grid);
    std::vector<glm::ivec3> blocks;
    // All four cells of the 2 x 2 chunk are blocked, so no place for a trick is left.
    for (const auto& c : gen.Chuncks()[0].cells) blocks.push_back(c->axialPos);
    gen.CreateTrickPoint(blocks, gen.Chuncks());
    // PaintLogicTile was not called, so a single painted cell could only come from the trick step.
    EXPECT_EQ(0, f.logic->PaintedCount());
}

TEST_F(MapGeneraterTest, ThePoolListsEachTypesFilesAndNamesWhatIsMissing) {
    MapResourcePool& pool = MapResourcePool::Instance();
    pool.Init("Assets/raid", 1);
    struct Case {
        TileType type;
        std::vector<std::string> paths;
    };
    const std::string floors = TileMapUtil::TILE_FLOOR_BUILDING;
    // Floors and buildings come from fixed project folders and are chosen by style; the other
    // types come from the folder given to Init, whatever the style.
    const std::vector<Case> cases = {
        {TileType::floor, {floors + "/floor_1a.asset", floors + "/floor_1b.asset"}},
        {TileType::building, {std::string(TileMapUtil::SPRITE_FLOOR_BUILDING) + "/building_1a.png"}},
        {TileType::battle, {"Assets/raid/battle_a.png", "Assets/raid/battle_b.png"}},
        {TileType::chest, {"Assets/raid/chest_a.png"}},
    };
    for (const Case& c : cases) {
        const auto* paths = pool.GetPathes(static_cast<int>(c.type));
        ASSERT_NE(nullptr, paths) << TileTypeName(c.type);
        EXPECT_EQ(c.paths, *paths);
    }
    // A type without files gives null, not an empty list, and the log names both the type and the
    // folder.
    EXPECT_EQ(nullptr, pool.GetPathes(static_cast<int>(TileType::boss)));
    EXPECT_TRUE(f.log.Contains("No [boss] in [Assets/raid]"));
    // A missing list ends its step: no floor tile, one building only.
    pool.Init("Assets/none", 3);
    // Three obstacle cells could each take a building, so a single child shows that the step
    // stopped at the first missing list.
    Paint(*f.logic, 0, 3, 0, 1, "obstacle");
    MapGenerater gen(f.grid);
    gen.PaintFloor();
    gen.PaintBuildings();
    EXPECT_EQ(0, f.grid->GetLayerByName("floor")->PaintedCount());
    EXPECT_EQ(1u, TileMapUtil::GetRootNode("_Build_")->GetNode()->Children().size());
    EXPECT_TRUE(f.log.Contains("No [floor] in [Assets/none]"));
}

TEST(MapGeneraterHelperTest, GizmosAreRelayedOnlyWithALayer) {
    MapFixture m;
    auto* helper = m.root->AddComponent<MapGeneraterHelper>();
    std::vector<engine::TileMapLayer*> drawn;
    helper->AddDoGizmos([&](engine::TileMapLayer* l) { drawn.push_back(l); });
    // With no layer set the callback must not be called at all; the list below would otherwise
    // start with a null entry.
    helper->OnDrawGizmos();
    helper->m_tm = m.logic;
    helper->OnDrawGizmos();
    EXPECT_EQ(std::vector<engine::TileMapLayer*>{m.logic}, drawn);
}

}  // namespace
}  // namespace QV::TMapEdit::test
