// The loop list's record pass as a scroll event runs it (RefreshItemsPosition: the visibility test per
// record, objects of records that left going to the pool, records that came queued and filled from it),
// with the list scrolled one row per event, against a loop that only evaluates the visibility test once per
// record at the same content position. N records of 100 x 50 items in 3 columns of a 320 x 300 vertical
// view; 600 scroll events per iteration. The counter allocs_per_event counts heap allocations once warm.
#include <benchmark/benchmark.h>

#include "bench/AllocationCounter.h"
#include "bench/Ratio.h"
#include "bench/ui/ScrollArea.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/ui/RectTransform.h"
#include "ui/list/LoopScrollView.h"

namespace {

constexpr int kEventsPerIteration = 600;

struct List {
    engine::Player player;
    engine::RectTransform* content = nullptr;
    QV::UIFramework::LoopScrollView* view = nullptr;
    float start = 0.0f;
    int rows = 0;
    int at = 0;

    explicit List(int count) {
        const bench::ScrollArea area = bench::MakeScrollArea({320, 300});
        content = area.content;
        engine::Node* item = engine::RectTransform::CreateNode("item");
        engine::RectTransform::Of(item)->SetSizeDelta({100, 50});
        area.view->SetActive(false);
        view = area.view->AddComponent<QV::UIFramework::LoopScrollView>();
        view->scrollRect = area.view->GetComponent<engine::ScrollRect>();
        view->scrollRect->horizontal = false;
        view->itemPrefab = item;
        view->fixedLineCount = 3;
        view->spacing = {10, 10};
        area.view->SetActive(true);
        view->SetAmount(count);
        player.RunFrame(0.02);
        start = content->AnchoredPosition().y;
        rows = (count + 2) / 3;
        for (int i = 0; i < 20; ++i) Scroll();
    }
    // One row further down, wrapping before the list's end.
    void Scroll() {
        at = (at + 1) % (rows - 8);
        content->SetAnchoredPosition({0, start + 60.0f * static_cast<float>(at)});
        view->RefreshItemsPosition(false);
    }
};

void BM_LoopRefresh_OursAgainstVisibilityLoop(benchmark::State& state) {
    List list(static_cast<int>(state.range(0)));
    size_t allocations = 0;
    size_t inView = 0;
    bench::TimeAgainst(
        state,
        [&] {
            const size_t before = bench::AllocationCount();
            for (int i = 0; i < kEventsPerIteration; ++i) list.Scroll();
            allocations += bench::AllocationCount() - before;
        },
        [&] {
            for (int i = 0; i < kEventsPerIteration; ++i) {
                list.at = (list.at + 1) % (list.rows - 8);
                list.content->SetAnchoredPosition({0, list.start + 60.0f * static_cast<float>(list.at)});
                for (const auto& record : list.view->ItemInfos())
                    inView += list.view->IsOutView(record) ? 0 : 1;
            }
            benchmark::DoNotOptimize(inView);
        });
    state.counters["allocs_per_event"] = benchmark::Counter(
        static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kEventsPerIteration));
}

BENCHMARK(BM_LoopRefresh_OursAgainstVisibilityLoop)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
