// The circular scroll view's cell pass as the after-updates step runs it, with the list scrolled one cell a
// frame (recycling the cell that left, filling the one that came from the warm pool, placing every visible
// object), against a loop that only evaluates the visibility test once per record at the same content
// position. N records of a 50-unit template in a 250-unit vertical view; 1,000 scrolled passes per iteration.
// The counter allocs_per_pass counts heap allocations of the passes once the pool is warm.
#include <benchmark/benchmark.h>

#include "bench/AllocationCounter.h"
#include "bench/Ratio.h"
#include "bench/ui/ScrollArea.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/ui/RectTransform.h"
#include "ui/scroll/UICircularScrollView.h"

namespace {

constexpr int kPassesPerIteration = 1000;

struct List {
    engine::Player player;
    engine::RectTransform* content = nullptr;
    QV::UIFramework::UICircularScrollView* view = nullptr;
    int records = 0;
    int at = 0;

    explicit List(int count) : records(count) {
        const bench::ScrollArea area = bench::MakeScrollArea({200, 250});
        content = area.content;
        engine::Node* viewNode = area.view;
        engine::Node* cell = engine::RectTransform::CreateNode("cell");
        engine::RectTransform::Of(cell)->SetSizeDelta({200, 50});
        view = viewNode->AddComponent<QV::UIFramework::UICircularScrollView>();
        view->m_CellGameObject = cell;
        view->Init();
        view->ShowList(count);
        for (int i = 0; i < 20; ++i) player.RunFrame(0.02);
        for (int i = 0; i < 20; ++i) Step();  // the pool holds a spare once a cell has left
    }
    // One cell further down, wrapping at the list's end.
    void Step() {
        at = (at + 1) % (records - 5);
        content->SetAnchoredPosition({0, 50.0f * static_cast<float>(at)});
    }
};

void BM_CircularPass_OursAgainstVisibilityLoop(benchmark::State& state) {
    List list(static_cast<int>(state.range(0)));
    size_t allocations = 0;
    size_t inView = 0;
    bench::TimeAgainst(
        state,
        [&] {
            const size_t before = bench::AllocationCount();
            for (int i = 0; i < kPassesPerIteration; ++i) {
                list.Step();
                benchmark::DoNotOptimize(list.view->CheckItemIsOutRange());
            }
            allocations += bench::AllocationCount() - before;
        },
        [&] {
            for (int i = 0; i < kPassesPerIteration; ++i) {
                list.Step();
                for (const auto* cell : list.view->CellInfos())
                    inView += list.view->IsOutRange(cell->pos.y, cell->itemSize) ? 0 : 1;
            }
            benchmark::DoNotOptimize(inView);
        });
    state.counters["allocs_per_pass"] = benchmark::Counter(
        static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kPassesPerIteration));
}

BENCHMARK(BM_CircularPass_OursAgainstVisibilityLoop)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
