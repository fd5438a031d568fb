// The grid list's frame step (loading, window, placing the window's objects, showing and hiding at its
// edges) with the grid scrolled one line per frame, at 100,000 elements against the same at 10,000: the
// step's work follows the window, so the counter "ratio" (100,000 over 10,000) should stay near 1. Cells
// 100 x 50 in 4 columns of a 400 x 300 vertical view, display objects pooled, 1,000 frames per iteration;
// BM_GridWindow_Step gives the step's own time at several sizes.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/Ratio.h"
#include "bench/ui/ScrollArea.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "ui/list/ScrollGridList.h"

namespace {

constexpr int kFramesPerIteration = 1000;

struct Grid {
    engine::ScrollRect* scroll = nullptr;
    QV::UIFramework::ScrollGridList* list = nullptr;
    int lines = 0;
    int at = 0;

    // Made in the current player's world.
    Grid(engine::Player& player, int count) {
        const bench::ScrollArea area = bench::MakeScrollArea({400, 300});
        scroll = area.view->GetComponent<engine::ScrollRect>();
        scroll->horizontal = false;
        scroll->inertia = false;
        auto* layout = area.content->GetNode()->AddComponent<engine::GridLayoutGroup>();
        layout->cellSize = {100, 50};
        layout->spacing = {0, 10};
        engine::Node* item = engine::RectTransform::CreateNode("item");
        list = area.view->AddComponent<QV::UIFramework::ScrollGridList>();
        list->itemObject = item;
        list->reuseItem = true;
        list->preloadCountOfRow = 1;
        list->loadCountPerFrame = 64;
        for (int i = 0; i < count; ++i) list->Add(nullptr);
        player.RunFrame(0.02);
        lines = (count + 3) / 4;
        for (int i = 0; i < 20; ++i) Step();
    }
    // One line further down, wrapping before the end, then the list's frame step.
    void Step() {
        at = (at + 1) % (lines - 10);
        scroll->SetVerticalNormalizedPosition(1.0f - static_cast<float>(at) / static_cast<float>(lines - 5));
        list->FrameStep();
    }
};

void BM_GridWindow_100kAgainst10k(benchmark::State& state) {
    engine::Player player;
    Grid small(player, 10000);
    Grid large(player, 100000);
    bench::TimeAgainst(
        state,
        [&] {
            for (int i = 0; i < kFramesPerIteration; ++i) large.Step();
        },
        [&] {
            for (int i = 0; i < kFramesPerIteration; ++i) small.Step();
        });
}

BENCHMARK(BM_GridWindow_100kAgainst10k)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GridWindow_Step(benchmark::State& state) {
    engine::Player player;
    Grid grid(player, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int i = 0; i < kFramesPerIteration; ++i) grid.Step();
    }
}

BENCHMARK(BM_GridWindow_Step)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
