// GetWalkable on a fully walkable map, backed by the set beside the walkable list, against a scan of the list
// (what a list-only grid does), on random cell indices.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/tilemap/TileMap.h"
#include "map/grid/GridInformation.h"
#include "map/hex/TileMapUtil.h"

namespace {

using QV::TMapEdit::GridInformation;
using QV::TMapEdit::TileMapUtil;

struct Map {
    engine::Player player;
    GridInformation* grid = nullptr;
    std::vector<int> queries;
    explicit Map(int n) {
        engine::Log::SetConsoleEnabled(false);
        engine::Node* root = engine::Node::Create("Map");
        grid = root->AddComponent<GridInformation>();
        auto* logic = engine::Node::Create("logic", root)->AddComponent<engine::TileMapLayer>();
        auto open = std::make_shared<engine::SpriteTile>("walkable", "walkable");
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) logic->SetTile({x, y, 0}, open);
        // CompressSize and CompressMap read the painted layer, so they have to follow the painting
        // loop.
        const auto size = TileMapUtil::CompressSize(*logic);
        grid->InitMap(size[0], size[1], TileMapUtil::CompressMap(*logic, nullptr));
        std::mt19937 random(7);
        // The bounds are inclusive: for n = 128 the picks run from 0 to 16,383, and as each of
        // those cells is walkable, each query is a hit.
        std::uniform_int_distribution<int> pick(0, n * n - 1);
        for (int i = 0; i < 100000; ++i) queries.push_back(pick(random));
    }
};

// The library can call a benchmark function several times while it settles the iteration count, so
// the map is kept per side. A first lookup inserts a null pointer, which is the sign to build it.
Map& MapOf(int n) {
    static std::map<int, std::unique_ptr<Map>> maps;
    auto& m = maps[n];
    if (!m) m = std::make_unique<Map>(n);
    return *m;
}

void BM_GetWalkable(benchmark::State& state) {
    Map& m = MapOf(static_cast<int>(state.range(0)));
    // One iteration runs through all 100,000 queries, and items are counted per query.
    for (auto _ : state)
        for (int q : m.queries) benchmark::DoNotOptimize(m.grid->GetWalkable(q));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * m.queries.size()));
}

// The scan is slow: it answers the first 1,000 queries per iteration; items per second compare.
void BM_ScanList(benchmark::State& state) {
    Map& m = MapOf(static_cast<int>(state.range(0)));
    // For a hit at a random place the scan passes about half the list: some 8,192 of 16,384
    // entries at side 128, and 131,072 of 262,144 at 512.
    const std::vector<int>& list = m.grid->WalkableList();
    for (auto _ : state)
        for (size_t i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(std::find(list.begin(), list.end(), m.queries[i]) != list.end());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 1000));
}

BENCHMARK(BM_GetWalkable)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanList)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
