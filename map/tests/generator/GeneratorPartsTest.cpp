// The generator's pieces: percentages and stencils, chunks, union-find and the spanning tree, line drawing
// and widening, neighbour arcs.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "map/generator/HexChunck.h"
#include "map/generator/MapGenerater.h"
#include "map/generator/MapGeneraterUtil.h"
#include "map/hex/TileMapUtil.h"

namespace QV::TMapEdit::test {
namespace {

using U = MapGeneraterUtil;

HexChunckCellPtr Road(int x, int y) {
    return std::make_shared<HexChunckCell>(HexChunckCellType::road, glm::ivec3(x, y, 0));
}

// A tie goes to the even neighbour, so halves do not always go up: 4.5 becomes 4, but 5.5 becomes
// 6. The counts are worked out from whole percentages, not from a float rate.
TEST(MapGeneraterUtilTest, PercentagesOfCountsRoundHalvesToEven) {
    struct Case {
        int rate, count, rounded, floored;
    };
    const std::vector<Case> cases = {
        {50, 9, 4, 4},      // 4.5
        {50, 11, 6, 5},     // 5.5
        {30, 25, 8, 7},     // 7.5
        {10, 25, 2, 2},     // 2.5
        {29, 100, 29, 29},  // exact, where 0.29f x 100 would floor to 28
        {100, 7, 7, 7},    {0, 7, 0, 0}, {33, 10, 3, 3}, {35, 10, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + "% of " + std::to_string(c.count));
        EXPECT_EQ(c.rounded, U::RoundPercent(c.rate, c.count));
        EXPECT_EQ(c.floored, U::FloorPercent(c.rate, c.count));
    }
    // The seed decides where the ones and twos land, not how many there are, so the counts below
    // hold for other seeds too.
    U::RefreshRandomSeed(3);
    const std::vector<int> map = U::MapStencil(50, 9);
    EXPECT_EQ(4, std::count(map.begin(), map.end(), 1));
    // A chunk of side 5 has 25 cells. The obstacle rate applies to the 17 cells left after the
    // roads; taken from all 25 it would give 12.
    const std::vector<int> chunk = U::ChunckStencil(5, 30, 50);  // 8 roads (7.5), 8 obstacles of 17 (8.5)
    EXPECT_EQ(8, std::count(chunk.begin(), chunk.end(), 1));
    EXPECT_EQ(8, std::count(chunk.begin(), chunk.end(), 2));
}

// Pins the exact sequence of random numbers. A different engine or another way of reducing a draw
// to a range would change the map that a stored seed gives.
TEST(MapGeneraterUtilTest, TheSharedGeneratorIsTheSeededMersenneTwister) {
    U::RefreshRandomSeed(42);
    std::mt19937 reference(42u);
    // A range of 1 can only give 0 but still uses up a draw; skipping it would put the two
    // generators out of step. The last value is the largest int.
    for (int n : {7, 100, 1, 2147483647})
        EXPECT_EQ(static_cast<int>(reference() % static_cast<uint32_t>(n)), U::Range(n));
    std::vector<int> list = {0, 1, 2, 3, 4};
    U::RefreshRandomSeed(42);
    U::Shuffle(list);
    std::vector<int> expected = {0, 1, 2, 3, 4};
    reference.seed(42u);
    // Swaps from the last element down, each with one at or before it, so the last round swaps the
    // first element with itself. Going upwards would use the same draws on other places and give
    // another order.
    for (int i = 4; i >= 0; --i)
        std::swap(expected[static_cast<size_t>(i)], expected[reference() % static_cast<uint32_t>(i + 1)]);
    EXPECT_EQ(expected, list);
}

TEST(HexChunckTest, RatesOfAHundredFillTheChunk) {
    U::RefreshRandomSeed(1);
    // The arguments are the side, the road rate, the obstacle rate and the x and y offsets. Cells
    // carry map positions, so the first is at the offset and the last three further on both axes.
    const HexChunck roads(4, 100, 0, 10, 20);
    ASSERT_EQ(16u, roads.cells.size());
    for (const auto& c : roads.cells) EXPECT_EQ(HexChunckCellType::road, c->cellType);
    EXPECT_EQ(glm::ivec3(10, 20, 0), roads.cells.front()->axialPos);  // rows, then columns
    EXPECT_EQ(glm::ivec3(13, 23, 0), roads.cells.back()->axialPos);
    // All 16 cells are roads, and a tree over 16 cells has 15 edges.
    EXPECT_EQ(15u, roads.mst.size());

    // A quarter of 16 cells are roads, 4; the full obstacle rate then takes the remaining 12.
    const HexChunck walls(4, 25, 100, 0, 0);
    int obstacles = 0;
    std::set<std::pair<int, int>> covered;
    for (const auto& c : walls.cells) {
        obstacles += c->cellType == HexChunckCellType::obst;
        // Counted by position, so two cells in the same place would count once and the total would
        // fall short of 16.
        if (c->group == 0) covered.insert({c->axialPos.x, c->axialPos.y});
    }
    EXPECT_EQ(12, obstacles);
    EXPECT_EQ(16u, covered.size());  // every stencil cell is a road or an obstacle
}

TEST(UnionFindTest, MergesByRankAndCompressesPaths) {
    UnionFind sets(4);
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1}), sets.rank);
    sets.Merge(0, 1);  // equal ranks: 0 under 1, 1 grows
    EXPECT_EQ(1, sets.parent[0]);
    EXPECT_EQ(2, sets.rank[1]);
    sets.Merge(2, 0);  // rank of 2 below that of 1: 2 under 1
    EXPECT_EQ(1, sets.parent[2]);
    // Merging a set with itself must leave the rank alone, though the ranks compared are equal.
    sets.Merge(3, 3);
    EXPECT_EQ(1, sets.rank[3]);
    // A chain 0 - 1 - 2 - 3 set by hand. Find has to return the root 3 and also hang every cell it
    // passed directly under it.
    sets.parent = {1, 2, 3, 3};
    EXPECT_EQ(3, sets.Find(0));
    EXPECT_EQ((std::vector<int>{3, 3, 3, 3}), sets.parent);
}

TEST(MSTTest, TheTreeOverNCellsHasNMinusOneEdgesOfLeastWeight) {
    // No cells and a single cell both give an empty tree, so callers need no check of their own.
    EXPECT_TRUE(MST::Create({}).empty());
    EXPECT_TRUE(MST::Create({Road(0, 0)}).empty());
    // A row of cells at 0, 1, 2, 5, 9: the tree takes the neighbours' gaps, 1 + 1 + 3 + 4.
    const HexChunckCells row = {Road(0, 0), Road(1, 0), Road(2, 0), Road(5, 0), Road(9, 0)};
    const std::vector<HexEdge> tree = MST::Create(row);
    ASSERT_EQ(4u, tree.size());
    float total = 0;
    for (const auto& e : tree) total += e.weight;
    EXPECT_FLOAT_EQ(9.0f, total);
    // Equal weights keep their listed order: (0, 1), (1, 0), (2, 1) of weight 1, then (2, 0); (1, 0) joins
    // nothing new.
    const std::vector<HexEdge> line = MST::Create({Road(0, 0), Road(1, 0), Road(2, 0)});
    ASSERT_EQ(2u, line.size());
    EXPECT_EQ(std::make_pair(0, 1), std::make_pair(line[0].v, line[0].w));
    EXPECT_EQ(std::make_pair(2, 1), std::make_pair(line[1].v, line[1].w));
}

TEST(GetAppendsTest, LinesAddTheCellsBetweenTheEnds) {
    struct Case {
        const char* name;
        HexChunckCells road;
        size_t added;
    };
    // A line of distance d has d - 1 cells between its ends, and cells that are already road are
    // not added again: 3 for distance 4, but 2 when (2, 0) is there.
    const std::vector<Case> cases = {
        {"neighbours", {Road(0, 0), Road(1, 0)}, 0},
        {"distance 4", {Road(0, 0), Road(4, 0)}, 3},
        {"distance 4 over a road cell", {Road(0, 0), Road(4, 0), Road(2, 0)}, 2},
        {"a diagonal of 3", {Road(0, 0), Road(1, 3)}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tree has one edge, between the first two cells; a third is present in the road list
        // without being an end.
        const std::vector<HexEdge> tree = {HexEdge{0, 1, float(c.road[0]->Distance(*c.road[1]))}};
        const HexChunckCells added = U::GetAppends(tree, c.road);
        EXPECT_EQ(c.added, added.size());
        for (const auto& a : added) {
            EXPECT_EQ(HexChunckCellType::road, a->cellType);
            EXPECT_EQ(0, a->group);
            // A cell lies on a shortest way exactly when its distances to the two ends add up to
            // the distance between them.
            EXPECT_EQ(c.road[0]->Distance(*a) + a->Distance(*c.road[1]), c.road[0]->Distance(*c.road[1]));
        }
    }
}

TEST(GetAppendsTest, WideningTakesItsShareOfEachRing) {
    U::RefreshRandomSeed(5);
    HexChunckCells one = {Road(5, 5)};
    // The width counts rings from distance 0, so a width of 1 reaches no new cell and a width of 2
    // reaches the six direct neighbours. The list is extended in place.
    U::ExpandWidth(one, 1, 100);
    EXPECT_EQ(1u, one.size());  // the ring of distance 0 is empty
    HexChunckCells full = {Road(5, 5)};
    U::ExpandWidth(full, 2, 100);
    EXPECT_EQ(7u, full.size());
    HexChunckCells half = {Road(5, 5)};
    // Half of the six neighbours is 3, plus the starting cell.
    U::ExpandWidth(half, 2, 50);
    EXPECT_EQ(4u, half.size());
    for (const auto& c : full) EXPECT_LE(full[0]->Distance(*c), 1);
}

TEST(AdjcentCountTest, OneUnbrokenArcCountsAllNeighbours) {
    struct Case {
        std::vector<int> directions;
        bool oneArc;
    };
    // Directions run round from 5 back to 0, so {5, 0} is one arc, while {0, 2, 3} breaks into
    // two. No neighbours count as one arc, since both counts are zero.
    const std::vector<Case> cases = {
        {{4, 5}, true},     {{5, 0}, true},  {{5, 0, 1}, true},
        {{1, 4}, false},    {{0, 3}, false}, {{0, 1, 2, 3, 4, 5}, true},
        {{0, 2, 3}, false}, {{}, true},
    };
    HexChunckCell other(HexChunckCellType::road, {0, 0, 0});
    for (const Case& c : cases) {
        HexChunckCell cell(HexChunckCellType::road, {0, 0, 0});
        // The slots are written directly: SetNeighbor would link back as well and change the one
        // shared cell on each call.
        for (int d : c.directions) cell.neighbors[static_cast<size_t>(d)] = &other;
        EXPECT_EQ(c.oneArc, MapGenerater::AdjcentCount(cell) == cell.NeighborCount())
            << testing::PrintToString(c.directions);
    }
}

TEST(HexChunckCellTest, NeighboursLinkBackAndCubesFollowTheRows) {
    HexChunckCell a(HexChunckCellType::road, {3, 5, 0}), b(HexChunckCellType::road, {4, 5, 0});
    EXPECT_EQ(TileMapUtil::AxialToCubeCoordinate(3, 5), a.cubePos());
    EXPECT_EQ(TileMapUtil::AxialToCubeCoordinate(-3, -5),
              HexChunckCell(HexChunckCellType::road, {-3, -5, 0}).cubePos());
    // Setting one side is enough: b gets a as its western neighbour in the same call.
    a.SetNeighbor(HexDirection::E, &b);
    EXPECT_EQ(&a, b.GetNeighbor(HexDirection::W));
    EXPECT_TRUE(b.IsNeighbor(&a));
    EXPECT_EQ(1, a.NeighborCount());
    EXPECT_EQ(std::vector<HexChunckCell*>{&b}, a.GetNeighbors());
    EXPECT_EQ(1, a.Distance(b));
}

}  // namespace
}  // namespace QV::TMapEdit::test
