// GetChild on a page of 500 children, 10,000 lookups of present hashes, against std::find over the same key
// vector plus indexing: the page's own scan, so the two should run alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/ui/RectTransform.h"
#include "frame/objects/Utils.h"
#include "ui/page/PageScript.h"

namespace {

// The player is declared first, so it exists before the constructor body creates any nodes and is
// destroyed after the vector.
struct Page {
    engine::Player player;
    QV::NR::PageScript* script = nullptr;
    std::vector<uint32_t> lookups;

    explicit Page(int children) {
        engine::Node* root = engine::RectTransform::CreateNode("Page");
        script = root->AddComponent<QV::NR::PageScript>();
        for (int i = 0; i < children; ++i) {
            const std::string name = "Child" + std::to_string(i);
            engine::Node* child = engine::RectTransform::CreateNode(name, root);
            // Both vectors grow together: the key at index i must belong to the child at index i,
            // since the reference turns a key's position into a child.
            script->childrenKey.push_back(QV::Utils::ToHash(name));
            script->children.emplace_back(child);
        }
        // The fixed seed gives both benchmarks the same lookups for a given size. The bounds are
        // inclusive, so at least one child is required.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pick(0, children - 1);
        for (int i = 0; i < 10000; ++i)
            lookups.push_back(script->childrenKey[static_cast<size_t>(pick(random))]);
    }
};

void BM_PageGetChild_Ours(benchmark::State& state) {
    Page page(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (uint32_t hash : page.lookups) benchmark::DoNotOptimize(page.script->GetChild(hash));
    }
    // One iteration is a full pass, so the rate counts single lookups.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(page.lookups.size()));
}

void BM_PageGetChild_FindAndIndex(benchmark::State& state) {
    Page page(static_cast<int>(state.range(0)));
    const std::vector<uint32_t>& keys = page.script->childrenKey;
    const auto& children = page.script->children;
    for (auto _ : state) {
        for (uint32_t hash : page.lookups) {
            const auto it = std::find(keys.begin(), keys.end(), hash);
            // No end check is needed because each hash was drawn from the keys; an absent one
            // would index past the last child.
            benchmark::DoNotOptimize(children[static_cast<size_t>(it - keys.begin())].Get());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(page.lookups.size()));
}

// A scan stops at its match, so 500 children cost about 250 comparisons per lookup on average.
BENCHMARK(BM_PageGetChild_Ours)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageGetChild_FindAndIndex)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
