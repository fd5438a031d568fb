// FindPath over the grid's pooled nodes and bucket queue against a textbook A* (binary heap with lazy
// deletion, distance and parent arrays made per search) on the same hex grid and costs: open maps and maps
// with 10 % obstacles, 1,000 seeded pairs of walkable cells per size. Counters: expansions per search of
// both, and heap allocations per search of FindPath once warm.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "bench/AllocationCounter.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/tilemap/TileMap.h"
#include "map/grid/GridInformation.h"
#include "map/hex/TileMapUtil.h"
#include "map/path/HexPathFinding.h"

namespace {

using QV::TMapEdit::GridInformation;
using QV::TMapEdit::HexCell;
using QV::TMapEdit::HexDirection;
using QV::TMapEdit::TileMapUtil;

// One hex map in two forms: the grid that FindPath searches, and flat arrays read from it for the
// reference, so both see the same obstacles and costs. The constructor must paint first, then set
// up path finding, then fill the arrays.
struct Map {
    engine::Player player;
    GridInformation* grid = nullptr;
    engine::TileMapLayer* logic = nullptr;
    int side = 0;
    std::vector<std::pair<int, int>> pairs;
    // The reference's view of the same grid: walkable flags, neighbour indices and costs.
    std::vector<char> walkable;
    std::vector<std::array<int, 6>> neighbours;
    std::vector<int> cost;

    Map(int n, int obstaclePercent) : side(n) {
        engine::Log::SetConsoleEnabled(false);
        engine::Node* root = engine::Node::Create("Map");
        grid = root->AddComponent<GridInformation>();
        logic = engine::Node::Create("logic", root)->AddComponent<engine::TileMapLayer>();
        auto open = std::make_shared<engine::SpriteTile>("walkable", "walkable");
        auto rock = std::make_shared<engine::SpriteTile>("obstacle", "obstacle");
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> percent(0, 99);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                logic->SetTile({x, y, 0}, percent(random) < obstaclePercent ? rock : open);
        TileMapUtil::InitPathFingding(*grid);

        // The flags must be complete before the neighbour loop, which also looks up cells with a
        // higher index than its own.
        walkable.assign(static_cast<size_t>(n * n), 0);
        for (int i : grid->WalkableList()) walkable[static_cast<size_t>(i)] = 1;
        neighbours.resize(static_cast<size_t>(n * n));
        cost.resize(static_cast<size_t>(n * n));
        for (int i = 0; i < n * n; ++i) cost[static_cast<size_t>(i)] = grid->SearchCost(i);
        for (int i = 0; i < n * n; ++i) {
            const glm::ivec3 cell = TileMapUtil::IndexToCell(i, *logic);
            const glm::ivec3 cube = TileMapUtil::AxialToCubeCoordinate(cell.x, cell.y);
            // The six directions are taken to be the enum values 0 to 5. A neighbour off the map
            // or blocked is stored as -1, so the search needs one test for both.
            for (int d = 0; d < 6; ++d) {
                const glm::ivec3 at = TileMapUtil::CubeToAxialCoordinate(
                    TileMapUtil::GetNeighborCubeCo(cube, static_cast<HexDirection>(d), 1));
                const int j = TileMapUtil::ValidCell(at, *logic) ? TileMapUtil::CellToIndex(at, *logic) : -1;
                neighbours[static_cast<size_t>(i)][static_cast<size_t>(d)] =
                    j >= 0 && walkable[static_cast<size_t>(j)] ? j : -1;
            }
        }
        const auto& list = grid->WalkableList();
        // The upper bound is inclusive and would wrap round on an empty list, so the map needs at
        // least one walkable cell. A pair may name the same cell twice.
        std::uniform_int_distribution<size_t> pick(0, list.size() - 1);
        for (int k = 0; k < 1000; ++k) pairs.emplace_back(list[pick(random)], list[pick(random)]);
    }

    int Distance(int a, int b) const {
        const glm::ivec3 ca = TileMapUtil::IndexToCell(a, *logic), cb = TileMapUtil::IndexToCell(b, *logic);
        const glm::ivec3 x = TileMapUtil::AxialToCubeCoordinate(ca.x, ca.y);
        const glm::ivec3 y = TileMapUtil::AxialToCubeCoordinate(cb.x, cb.y);
        // Each step changes two of the three cube coordinates by one, hence the halving:
        // differences of 2, -1 and -1 give 4 / 2 = 2 steps. As an A* estimate it must not exceed
        // the real cost, which holds while entering a cell costs at least 1.
        return (std::abs(x.x - y.x) + std::abs(x.y - y.y) + std::abs(x.z - y.z)) / 2;
    }

    // Textbook A*: returns the path length in cells (0 when none) and counts expansions.
    size_t Reference(int from, int to, size_t* expansions) const {
        const size_t count = walkable.size();
        // INT32_MAX marks a cell not reached yet. It never enters a sum, since only cells pushed
        // with a real distance are expanded.
        std::vector<int> dist(count, INT32_MAX);
        std::vector<int> parent(count, -1);
        std::vector<char> closed(count, 0);
        using Entry = std::pair<int, int>;  // (priority, index)
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
        dist[static_cast<size_t>(from)] = 0;
        open.emplace(Distance(from, to), from);
        while (!open.empty()) {
            const int c = open.top().second;
            open.pop();
            // A cell is pushed again when a shorter way is found, and the old entry stays in the
            // heap. Pushed at 9 and then at 7, it is closed at 7 and the 9 is dropped here.
            if (closed[static_cast<size_t>(c)]) continue;
            closed[static_cast<size_t>(c)] = 1;
            ++*expansions;
            // The goal is accepted when popped, not when first reached, because a cheaper way may
            // still be in the heap. Both ends count: a neighbour gives 2, and from == to gives 1.
            if (c == to) {
                size_t length = 1;
                for (int p = c; p != from; p = parent[static_cast<size_t>(p)]) ++length;
                return length;
            }
            for (int n : neighbours[static_cast<size_t>(c)]) {
                if (n < 0 || closed[static_cast<size_t>(n)]) continue;
                // The cost charged is that of the cell entered, so the start cell's own cost is
                // never paid.
                const int d = dist[static_cast<size_t>(c)] + cost[static_cast<size_t>(n)];
                if (d < dist[static_cast<size_t>(n)]) {
                    dist[static_cast<size_t>(n)] = d;
                    parent[static_cast<size_t>(n)] = c;
                    open.emplace(d + Distance(n, to), n);
                }
            }
        }
        return 0;
    }
};

Map& MapOf(int n, int obstacles) {
    static std::map<std::pair<int, int>, std::unique_ptr<Map>> maps;
    auto& m = maps[{n, obstacles}];
    if (!m) m = std::make_unique<Map>(n, obstacles);
    return *m;
}

// Closed nodes of the last search: phase one above the search's.
size_t Expanded(const Map& m, const HexCell* from) {
    // Reads the phases as the last search left them, so call it before the next FindPath. The
    // start cell serves as the closed cell to compare with.
    size_t closed = 0;
    for (const HexCell* c : *m.grid->PathFinding().Cells())
        if (c->SearchPhase() == from->SearchPhase()) ++closed;
    return closed;
}

void BM_FindPath(benchmark::State& state) {
    Map& m = MapOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    auto& finder = m.grid->PathFinding();
    size_t expansions = 0;
    // An untimed pass over the pairs: it counts the expansions, whose scan of all cells would
    // swamp the timing, and warms the finder before the allocation count is taken.
    for (const auto& [from, to] : m.pairs) {
        GridInformation::RecyclePath(finder.FindPath(from, to));
        expansions += Expanded(m, finder.FindHexCell(from));
    }
    const size_t before = bench::AllocationCount();
    size_t searches = 0;
    for (auto _ : state) {
        for (const auto& [from, to] : m.pairs) {
            auto path = finder.FindPath(from, to);
            benchmark::DoNotOptimize(path.get());
            GridInformation::RecyclePath(std::move(path));
        }
        searches += m.pairs.size();
    }
    state.counters["expansions_per_search"] =
        static_cast<double>(expansions) / static_cast<double>(m.pairs.size());
    state.counters["allocs_per_search"] =
        static_cast<double>(bench::AllocationCount() - before) / static_cast<double>(searches);
    state.SetItemsProcessed(static_cast<int64_t>(searches));
}

void BM_ReferenceAStar(benchmark::State& state) {
    Map& m = MapOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    size_t expansions = 0;
    for (const auto& [from, to] : m.pairs) m.Reference(from, to, &expansions);
    const size_t before = bench::AllocationCount();
    size_t searches = 0;
    for (auto _ : state) {
        // Reference always increments through the pointer, so the timed searches get a throwaway
        // counter and the total above stays that of one pass.
        size_t ignored = 0;
        for (const auto& [from, to] : m.pairs) benchmark::DoNotOptimize(m.Reference(from, to, &ignored));
        searches += m.pairs.size();
    }
    state.counters["expansions_per_search"] =
        static_cast<double>(expansions) / static_cast<double>(m.pairs.size());
    // At least three per search, for the three arrays, plus what the heap needs as it grows.
    state.counters["allocs_per_search"] =
        static_cast<double>(bench::AllocationCount() - before) / static_cast<double>(searches);
    state.SetItemsProcessed(static_cast<int64_t>(searches));
}

void Sizes(benchmark::internal::Benchmark* b) {
    // Three sides by two obstacle shares make six rows per benchmark. The order in the pair
    // matters: range(0) is the side and range(1) the percentage.
    for (int n : {64, 128, 256})
        for (int obstacles : {0, 10}) b->Args({n, obstacles});
    b->ArgNames({"side", "obstacle_pct"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_FindPath)->Apply(Sizes);
BENCHMARK(BM_ReferenceAStar)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
