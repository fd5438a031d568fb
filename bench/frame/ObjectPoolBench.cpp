// Handing out and taking back an instance of a 20-node template through an object pool, against making it
// with Instantiate and destroying it each time. The first row times both, 10 at a time, and prints the ratio.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/Ratio.h"
#include "engine/content/Template.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"
#include "frame/pool/ObjectPoolManager.h"

namespace {

// A root with 4 children of 4 children each, less one: 20 nodes.
std::shared_ptr<engine::Template> MakeTemplate() {
    std::string json = R"({"name": "Item", "rect": {}, "children": [)";
    // The root is already counted. The first three children add five nodes each, themselves and
    // four grandchildren, which makes 16; the fourth makes 17 and gets only three grandchildren
    // before the inner test stops at 20.
    int nodes = 1;
    for (int i = 0; i < 4; ++i) {
        json += (i ? "," : "") + std::string(R"({"name": "C)") + std::to_string(i) +
                R"(", "rect": {}, "children": [)";
        ++nodes;
        for (int j = 0; j < 4 && nodes < 20; ++j, ++nodes)
            json += (j ? "," : "") + std::string(R"({"name": "G)") + std::to_string(j) + R"(", "rect": {}})";
        json += "]}";
    }
    json += "]}";
    std::string error;
    return engine::Template::Parse(json, "Item", &error);
}

constexpr int kBatch = 10;

// The flush is part of the measured work and runs once per item, so whatever Destroy leaves for it
// is paid here and doesn't pile up over the iterations.
void InstantiateDestroy(const engine::Template& prefab, engine::Node* parent) {
    engine::Node* item = engine::Instantiate(prefab, parent, false);
    benchmark::DoNotOptimize(item);
    engine::Destroy(item);
    engine::World::Current().FlushDestroyed();
}

void BM_GetRelease_Pool(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    // Declared before the prefab and the manager, so it is destroyed after both.
    engine::Player player;
    auto prefab = MakeTemplate();
    auto manager = QV::ObjectPoolManager::Create();
    manager->Init();
    // The pool gets a bare pointer; prefab holds the template until the function ends, after the
    // manager's Destroy.
    manager->CreatePool("items", 1, 4, prefab.get());
    engine::Node* parent = engine::RectTransform::CreateNode("Panel");
    bench::TimeAgainst(
        state,
        [&] {
            // Each item goes back before the next Get, so this loop has one instance out at a
            // time.
            for (int i = 0; i < kBatch; ++i) {
                engine::Node* item = manager->Get("items", parent);
                benchmark::DoNotOptimize(item);
                manager->Release("items", item);
            }
        },
        [&] {
            for (int i = 0; i < kBatch; ++i) InstantiateDestroy(*prefab, parent);
        });
    state.SetItemsProcessed(state.iterations() * kBatch);
    manager->Destroy();
}
BENCHMARK(BM_GetRelease_Pool)->UseManualTime();

void BM_InstantiateDestroy(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    engine::Player player;
    auto prefab = MakeTemplate();
    engine::Node* parent = engine::RectTransform::CreateNode("Panel");
    // One iteration is one item here but ten in the pool row, so compare time per item, not per
    // iteration.
    for (auto _ : state) InstantiateDestroy(*prefab, parent);
}
BENCHMARK(BM_InstantiateDestroy);

}  // namespace

BENCHMARK_MAIN();
