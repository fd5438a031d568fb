// A* over the walkable cells of a grid: paths, costs, tie rules, walkability changes and pooled lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/collections/ListPool.h"
#include "map/grid/TileMapObj.h"
#include "map/hex/TileMapUtil.h"
#include "map/path/HexCellPriorityQueue.h"
#include "map/path/HexPathFinding.h"
#include "map/tests/MapFixture.h"

namespace QV::TMapEdit::test {
namespace {

std::vector<int> Indices(const HexCellList* path) {
    std::vector<int> out;
    if (path)
        for (const HexCell* c : *path) out.push_back(c->posIndex);
    return out;
}

// Paints a map from rows of text, bottom row first: '.' walkable, '#' obstacle, ' ' unpainted.
struct PathMap : MapFixture {
    explicit PathMap(const std::vector<std::string>& rows) {
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < rows[y].size(); ++x) {
                const char c = rows[y][x];
                if (c == ' ') continue;
                logic->SetTile({static_cast<int>(x), static_cast<int>(y), 0},
                               Sprite(c == '#' ? "obstacle" : "walkable"));
            }
        TileMapUtil::InitPathFingding(*grid);
    }
    std::vector<int> Path(int from, int to) {
        HexCellListPtr path = grid->GetFindPath(from, to);
        std::vector<int> out = Indices(path.get());
        GridInformation::RecyclePath(std::move(path));
        return out;
    }
    int Index(int x, int y) { return TileMapUtil::CellToIndex({x, y, 0}, *logic); }
};

TEST(PathFindingTest, ShortPathsAndEqualEnds) {
    PathMap m({"......", "......", "......"});
    HexCellListPtr self = m.grid->PathFinding().FindPath(7, 7);
    ASSERT_TRUE(self);
    EXPECT_EQ(Indices(self.get()), std::vector<int>{7});
    GridInformation::RecyclePath(std::move(self));
    EXPECT_EQ(m.grid->GetFindPath(7, 7), nullptr);
    EXPECT_EQ(m.Path(7, 8), (std::vector<int>{7, 8}));
    EXPECT_EQ(m.Path(0, 5), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // Phases separate searches: the same question gives the same answer.
    const std::vector<int> first = m.Path(0, 17);
    EXPECT_EQ(first.size(), 7u);  // hex distance 6
    EXPECT_EQ(m.Path(0, 17), first);
    EXPECT_EQ(m.Path(0, 17), first);
}

TEST(PathFindingTest, ExpensiveCellLosesToACheapDetour) {
    // A corridor 0-1-2 along row 0; the middle cell costs 100; the detour goes over row 1 and 2.
    PathMap m({"...", "...", "..."});
    m.grid->SetSearchCost(m.Index(1, 0), 100);
    const std::vector<int> path = m.Path(m.Index(0, 0), m.Index(2, 0));
    EXPECT_EQ(path.front(), m.Index(0, 0));
    EXPECT_EQ(path.back(), m.Index(2, 0));
    EXPECT_EQ(std::find(path.begin(), path.end(), m.Index(1, 0)), path.end());

    // The only way round is a ring of five cells: still cheaper than entering the cell of cost 100.
    PathMap ring({"...", ".#.", "..."});
    ring.grid->SetSearchCost(ring.Index(1, 0), 100);
    const std::vector<int> detour = ring.Path(ring.Index(0, 0), ring.Index(2, 0));
    EXPECT_EQ(std::find(detour.begin(), detour.end(), ring.Index(1, 0)), detour.end());
    EXPECT_EQ(detour, (std::vector<int>{ring.Index(0, 0), ring.Index(0, 1), ring.Index(1, 2),
                                        ring.Index(2, 2), ring.Index(2, 1), ring.Index(2, 0)}));
}

TEST(PathFindingTest, EqualRoutesFollowTheTieRules) {
    // From (0, 0) to (1, 1) two routes cost the same: over (1, 0) (east) and over (0, 1) (north-east).
    PathMap m({"..", ".."});
    // NE is looked at first; E second; both reach the target with distance 2 and equal priority. The bucket
    // gives out the node put in last, E's (1, 0), and the target's predecessor is not changed by an equal
    // distance afterwards.
    EXPECT_EQ(m.Path(m.Index(0, 0), m.Index(1, 1)),
              (std::vector<int>{m.Index(0, 0), m.Index(1, 0), m.Index(1, 1)}));
}

TEST(PathFindingTest, WalkabilityChangesReroute) {
    PathMap m({".....", ".....", "....."});
    const int from = m.Index(0, 1), to = m.Index(4, 1), middle = m.Index(2, 1);
    EXPECT_EQ(m.Path(from, to), (std::vector<int>{from, m.Index(1, 1), middle, m.Index(3, 1), to}));
    m.grid->SetWalkable(middle, false);
    EXPECT_EQ(m.grid->GetHexCell(middle), nullptr);
    const std::vector<int> around = m.Path(from, to);
    EXPECT_EQ(around.size(), 6u);
    EXPECT_EQ(std::find(around.begin(), around.end(), middle), around.end());

    const size_t walkable = m.grid->WalkableList().size();
    m.grid->SetWalkable(middle, true);
    m.grid->SetWalkable(middle, true);
    EXPECT_EQ(m.grid->WalkableList().size(), walkable + 1);
    EXPECT_EQ(m.grid->WalkableList().back(), middle);
    EXPECT_EQ(m.Path(from, to).size(), 5u);

    // Cut the map in two.
    for (int y = 0; y < 3; ++y) m.grid->SetWalkable(m.Index(2, y), false);
    EXPECT_TRUE(m.Path(from, to).empty());
    EXPECT_EQ(m.grid->GetAdjecentIndex(from, to), -1);
}

TEST(PathFindingTest, AdjacentIndexOfATargetOnAnUnwalkableCell) {
    PathMap m({".#...", ".....", "....."});
    const int start = m.Index(0, 0), target = m.Index(1, 0);
    ASSERT_EQ(m.grid->GetHexCell(target), nullptr);
    EXPECT_EQ(m.grid->GetAdjecentIndex(start, target), start);
    EXPECT_EQ(m.grid->GetHexCell(target), nullptr);
    EXPECT_EQ(m.grid->GetHexCell(start)->GetNeighbor(HexDirection::E), nullptr);
    EXPECT_EQ(m.grid->GetAdjecentIndex(start, m.Index(4, 0)), m.Index(3, 0));
    EXPECT_EQ(m.grid->GetAdjecentIndex(start, start), -1);
    // Called directly with equal ends the path has one node and no cell before the target.
    EXPECT_EQ(m.grid->PathFinding().GetAdjecentIndex(start, start, 1), -1);
}

TEST(PathFindingTest, SearchCostOnACellWithoutATrickLastsUntilTheNextBuild) {
    PathMap m({"...", "..."});
    m.grid->SetSearchCost(2, 9);
    EXPECT_EQ(m.grid->GetHexCell(2)->cost, 9);
    EXPECT_EQ(m.grid->SearchCost(2), 1);
    m.grid->InitPathFinding();
    EXPECT_EQ(m.grid->GetHexCell(2)->cost, 1);

    // Costs below 1 would break the queue: kept at 1 with a warning.
    m.grid->SetSearchCost(3, 0);
    EXPECT_EQ(m.grid->GetHexCell(3)->cost, 1);
    EXPECT_TRUE(m.log.Contains(engine::LogType::Warning, "raised to 1"));
}

TEST(PathFindingTest, TrickCostsReachTheNodes) {
    MapFixture f;
    Paint(*f.logic, 0, 3, 0, 2, "walkable");
    auto* trick = engine::Node::Create("t", f.root)->AddComponent<TrickChoice>();
    trick->BindGridInfo(f.grid);
    trick->SetPosition(1);
    trick->SetWalkable(true);
    trick->SetCost(5);
    TileMapUtil::InitPathFingding(*f.grid);
    EXPECT_EQ(f.grid->GetHexCell(1)->cost, 5);
    f.grid->SetSearchCost(1, 8);
    EXPECT_EQ(trick->GetCost(), 8);
    f.grid->InitPathFinding();
    EXPECT_EQ(f.grid->GetHexCell(1)->cost, 8);
}

TEST(PathFindingTest, NodesAndListsAreReused) {
    PathMap m({"....", "...."});
    HexCellListPtr path = m.grid->GetFindPath(0, 3);
    const HexCellList* raw = path.get();
    GridInformation::RecyclePath(std::move(path));
    HexCellListPtr again = m.grid->GetFindPath(0, 3);
    EXPECT_EQ(again.get(), raw);  // the list pool gave the same list back
    GridInformation::RecyclePath(std::move(again));

    m.grid->SetWalkable(5, false);
    const size_t pooled = HexCellPool::PooledCount();
    EXPECT_GE(pooled, 1u);
    m.grid->SetWalkable(5, true);
    EXPECT_EQ(HexCellPool::PooledCount(), pooled - 1);
    m.grid->PathFinding().Destroy();
    EXPECT_EQ(HexCellPool::PooledCount(), 0u);
    EXPECT_FALSE(m.grid->PathFinding().isValid());
}

TEST(PathFindingTest, BucketQueueGivesTheLastOfTheLowestBucketFirst) {
    std::vector<std::unique_ptr<HexCell>> cells;
    for (int p : {3, 1, 1, 2}) {
        cells.push_back(std::make_unique<HexCell>());
        cells.back()->distance = p;
        cells.back()->posIndex = static_cast<int>(cells.size()) - 1;
    }
    HexCellPriorityQueue q;
    for (auto& c : cells) q.Enqueue(c.get());
    // Cell 0 moves from 3 to 0.
    cells[0]->distance = 0;
    q.Change(cells[0].get(), 3);
    EXPECT_EQ(q.Count(), 4);
    std::vector<int> order;
    while (q.Count() > 0) order.push_back(q.Dequeue()->posIndex);
    EXPECT_EQ(order, (std::vector<int>{0, 2, 1, 3}));
    q.Clear();
    EXPECT_EQ(q.Dequeue(), nullptr);
}

}  // namespace
}  // namespace QV::TMapEdit::test
