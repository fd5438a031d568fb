// The generator's spanning tree over chunk joints against a textbook Kruskal (every pair once, std::sort by
// weight, union-find by rank with path compression) on the same seeded points, at several joint counts.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "map/generator/HexChunck.h"

namespace {

using namespace QV::TMapEdit;

// The fixed seed makes both benchmarks work on the same joints for a given n. Coordinates run from
// 0 to 399 with z at 0, and two joints may share a position.
HexChunckCells Joints(int n) {
    std::mt19937 random(17u);
    HexChunckCells cells;
    for (int i = 0; i < n; ++i)
        cells.push_back(std::make_shared<HexChunckCell>(
            HexChunckCellType::road,
            glm::ivec3(static_cast<int>(random() % 400), static_cast<int>(random() % 400), 0)));
    return cells;
}

struct Edge {
    int v, w, weight;
};

// Walks up to the element that is its own parent, pointing each visited node at its grandparent on
// the way. With the chain 3 to 2 to 1 to 0, Root(3) sets parent[3] to 1, steps to 1 and returns 0.
int Root(std::vector<int>& parent, int x) {
    while (parent[static_cast<size_t>(x)] != x) {
        parent[static_cast<size_t>(x)] = parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
        x = parent[static_cast<size_t>(x)];
    }
    return x;
}

std::vector<Edge> Kruskal(const HexChunckCells& cells) {
    const int n = static_cast<int>(cells.size());
    std::vector<Edge> edges;
    // Room for every unordered pair, 124750 of them at 500 joints, so filling the list never
    // reallocates.
    edges.reserve(static_cast<size_t>(n) * static_cast<size_t>(n - 1) / 2);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            edges.push_back({i, j, cells[static_cast<size_t>(i)]->Distance(*cells[static_cast<size_t>(j)])});
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.weight < b.weight; });
    std::vector<int> parent(static_cast<size_t>(n)), rank(static_cast<size_t>(n), 0);
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<Edge> tree;
    for (const Edge& e : edges) {
        int a = Root(parent, e.v), b = Root(parent, e.w);
        // A shared root means the edge would close a cycle.
        if (a == b) continue;
        // The higher-ranked root must end up in a before the link below; only a tie deepens the
        // tree, so only then does the rank grow.
        if (rank[static_cast<size_t>(a)] < rank[static_cast<size_t>(b)]) std::swap(a, b);
        parent[static_cast<size_t>(b)] = a;
        if (rank[static_cast<size_t>(a)] == rank[static_cast<size_t>(b)]) ++rank[static_cast<size_t>(a)];
        tree.push_back(e);
        // A spanning tree has n - 1 edges, so the remaining, heavier pairs need no look.
        if (static_cast<int>(tree.size()) == n - 1) break;
    }
    return tree;
}

void BM_MstCreate(benchmark::State& state) {
    const HexChunckCells cells = Joints(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(MST::Create(cells));
}

void BM_TextbookKruskal(benchmark::State& state) {
    const HexChunckCells cells = Joints(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Kruskal(cells));
}

BENCHMARK(BM_MstCreate)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextbookKruskal)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
