// RefreshSortingOrder() on a page of canvases and renderers (100 and 400 at the middle size) against a loop
// writing the same orders; the counter allocs_per_call shows the heap allocations of one call after the
// first.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/AllocationCounter.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Rendering.h"
#include "engine/ui/RectTransform.h"
#include "ui/page/PageScript.h"

namespace {

struct Page {
    engine::Player player;
    QV::NR::PageScript* script = nullptr;
    std::vector<engine::Canvas*> canvases;
    std::vector<engine::Renderer*> renderers;

    // Canvases under the page, each holding four renderers, as a page's widgets do.
    explicit Page(int canvasCount) {
        engine::Node* root = engine::RectTransform::CreateNode("Page");
        script = root->AddComponent<QV::NR::PageScript>();
        script->runtimeOrder = 40;
        for (int i = 0; i < canvasCount; ++i) {
            engine::Node* panel = engine::RectTransform::CreateNode("Panel" + std::to_string(i), root);
            auto* canvas = panel->AddComponent<engine::Canvas>();
            canvas->SetSortingOrder(i % 7);
            canvases.push_back(canvas);
            for (int k = 0; k < 4; ++k) {
                engine::Node* item = engine::RectTransform::CreateNode("Item" + std::to_string(k), panel);
                auto* renderer = item->AddComponent<engine::Renderer>();
                renderer->SetSortingOrder(k);
                renderers.push_back(renderer);
            }
        }
    }
};

void BM_PageRefreshSortingOrder_Ours(benchmark::State& state) {
    Page page(static_cast<int>(state.range(0)));
    page.script->RefreshSortingOrder();  // the first call takes the targets over
    const size_t before = bench::AllocationCount();
    long calls = 0;
    for (auto _ : state) {
        page.script->RefreshSortingOrder();
        ++calls;
    }
    state.counters["allocs_per_call"] =
        static_cast<double>(bench::AllocationCount() - before) / static_cast<double>(calls > 0 ? calls : 1);
}

void BM_PageRefreshSortingOrder_WriteLoop(benchmark::State& state) {
    Page page(static_cast<int>(state.range(0)));
    std::vector<int> canvasOrders, rendererOrders;
    for (auto* c : page.canvases) canvasOrders.push_back(c->SortingOrder());
    for (auto* r : page.renderers) rendererOrders.push_back(r->SortingOrder());
    for (auto _ : state) {
        for (size_t i = 0; i < page.canvases.size(); ++i)
            page.canvases[i]->SetSortingOrder(canvasOrders[i] + 40);
        for (size_t i = 0; i < page.renderers.size(); ++i)
            page.renderers[i]->SetSortingOrder(rendererOrders[i] + 40);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_PageRefreshSortingOrder_Ours)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageRefreshSortingOrder_WriteLoop)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
