// The group view's cell pass as the after-updates step runs it, with the groups scrolled one row a frame
// (recycling the row that left, filling the one that came from the warm pool, placing every visible object),
// against a loop that only evaluates the visibility test once per cell of the expanded groups at the same
// content position. G expanded groups of 200 cells in two columns of 100 x 50 under 25-unit headers, in a
// 250-unit vertical view; 1,000 scrolled passes per iteration. allocs_per_pass counts heap allocations of the
// passes once the pool is warm.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/AllocationCounter.h"
#include "bench/Ratio.h"
#include "bench/ui/ScrollArea.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/ui/RectTransform.h"
#include "ui/scroll/GroupExpandCircularScrollView.h"

namespace {

constexpr int kPassesPerIteration = 1000;
constexpr int kCellsPerGroup = 200;

struct Groups {
    engine::Player player;
    engine::RectTransform* content = nullptr;
    QV::UIFramework::GroupExpandCircularScrollView* view = nullptr;
    float end = 0.0f;
    float at = 0.0f;

    explicit Groups(int groups) {
        const bench::ScrollArea area = bench::MakeScrollArea({200, 250});
        content = area.content;
        engine::Node* viewNode = area.view;
        engine::Node* cell = engine::RectTransform::CreateNode("cell");
        engine::RectTransform::Of(cell)->SetSizeDelta({100, 50});
        engine::Node* header = engine::RectTransform::CreateNode("header");
        engine::RectTransform::Of(header)->SetSizeDelta({200, 25});
        view = viewNode->AddComponent<QV::UIFramework::GroupExpandCircularScrollView>();
        view->m_CellGameObject = cell;
        view->m_ExpandButton = header;
        view->m_Row = 2;
        view->Init();
        view->ShowList(std::vector<int>(static_cast<size_t>(groups), kCellsPerGroup));
        end = content->SizeDelta().y - 300.0f;
        for (int i = 0; i < 20; ++i) player.RunFrame(0.02);
        for (int i = 0; i < 20; ++i) Step();  // the pool holds spares once rows have left
    }
    // One row further down, wrapping at the end.
    void Step() {
        at += 50.0f;
        if (at > end) at = 0.0f;
        content->SetAnchoredPosition({0, at});
    }
};

void BM_GroupPass_OursAgainstVisibilityLoop(benchmark::State& state) {
    Groups groups(static_cast<int>(state.range(0)));
    size_t allocations = 0;
    size_t inView = 0;
    bench::TimeAgainst(
        state,
        [&] {
            const size_t before = bench::AllocationCount();
            for (int i = 0; i < kPassesPerIteration; ++i) {
                groups.Step();
                benchmark::DoNotOptimize(groups.view->CheckItemIsOutRange());
            }
            allocations += bench::AllocationCount() - before;
        },
        [&] {
            for (int i = 0; i < kPassesPerIteration; ++i) {
                groups.Step();
                for (const auto* info : groups.view->ExpandInfos())
                    if (info->isExpand)
                        for (const auto* cell : info->cellInfos)
                            inView += groups.view->IsOutRange(cell->pos.y, cell->itemSize) ? 0 : 1;
            }
            benchmark::DoNotOptimize(inView);
        });
    state.counters["allocs_per_pass"] = benchmark::Counter(
        static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kPassesPerIteration));
}

BENCHMARK(BM_GroupPass_OursAgainstVisibilityLoop)
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
