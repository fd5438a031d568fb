// A press and release in place on an EventTriggerListener that sits on one of N items of a scroll area,
// through the event system (ray cast, press, release and click), against calling the listener's three
// callbacks directly in the order the event system does. 10,000 pairs an iteration. "ratio" is ours over
// the reference; "allocs_per_pair" counts heap allocations of our pairs. BM_PointerDispatchAfterAMove moves
// the last row before every pair, on both sides, so that each pair's first cast finds the interface moved
// (as under an animation) and places every graphic again.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/AllocationCounter.h"
#include "bench/Ratio.h"
#include "bench/ui/ScrollArea.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Rendering.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/events/EventSystem.h"
#include "widgets/input/EventTriggerListener.h"

namespace {

constexpr int kPairs = 10'000;
constexpr float kItemHeight = 40.0f;

void RunPairs(benchmark::State& state, bool moveFirst) {
    const int items = static_cast<int>(state.range(0));
    engine::Log::SetConsoleEnabled(false);
    engine::Player player;
    engine::Node* canvas = engine::RectTransform::CreateNode("canvas");
    canvas->AddComponent<engine::Canvas>();
    canvas->AddComponent<engine::GraphicRaycaster>();
    auto* system = engine::Node::Create("events")->AddComponent<engine::EventSystem>();

    // A 300-wide list of N rows of 40 px, its top at the screen's y 600, over a full-screen backdrop.
    bench::ScrollArea area = bench::MakeScrollArea({300, 400});
    area.view->SetParent(canvas, false);
    engine::RectTransform::Of(area.view)->SetAnchoredPosition({300, 400});
    area.view->AddComponent<engine::Graphic>();
    area.content->SetSizeDelta({300, kItemHeight * static_cast<float>(items)});
    engine::Node* target = nullptr;
    engine::RectTransform* last = nullptr;
    for (int i = 0; i < items; ++i) {
        engine::Node* row =
            engine::RectTransform::CreateNode("row" + std::to_string(i), area.content->GetNode());
        auto* rect = engine::RectTransform::Of(row);
        rect->SetAnchorMin({0, 1});
        rect->SetAnchorMax({0, 1});
        rect->SetPivot({0, 1});
        rect->SetAnchoredPosition({0, -kItemHeight * static_cast<float>(i)});
        rect->SetSizeDelta({300, kItemHeight});
        row->AddComponent<engine::Graphic>();
        if (i == 2) target = row;
        last = rect;
    }
    const glm::vec2 at{300, 600 - 2.5f * kItemHeight};  // the third row, well inside
    const glm::vec2 lastPlace = last->AnchoredPosition();
    int moves = 0;
    // The last row one pixel to the side and back, in turn; it stays clear of the point.
    const auto move = [&] {
        last->SetAnchoredPosition(lastPlace + glm::vec2(static_cast<float>(++moves & 1), 0));
    };

    int downs = 0, ups = 0, clicks = 0;
    QV::NR::EventTriggerListener* listener = QV::NR::EventTriggerListener::Get(target);
    listener->onDown = [&downs](engine::Node*, engine::PointerEventData&) { ++downs; };
    listener->onUp = [&ups](engine::Node*) { ++ups; };
    listener->onClick = [&clicks](engine::Node*, engine::PointerEventData&) { ++clicks; };
    system->ProcessPointer({at, false, false});  // the pointer rests over the row
    system->ProcessPointer({at, true, false});
    system->ProcessPointer({at, false, true});
    if (clicks != 1) state.SkipWithError("the press did not reach the listener");

    engine::PointerEventData reference(system);
    reference.position = at;
    size_t allocations = 0;
    size_t pairs = 0;
    bench::TimeAgainst(
        state,
        [&] {
            const size_t before = bench::AllocationCount();
            for (int i = 0; i < kPairs; ++i) {
                if (moveFirst) move();
                system->ProcessPointer({at, true, false});
                system->ProcessPointer({at, false, true});
            }
            allocations += bench::AllocationCount() - before;
            pairs += kPairs;
        },
        [&] {
            for (int i = 0; i < kPairs; ++i) {
                if (moveFirst) move();
                listener->onDown(target, reference);
                listener->onUp(target);
                listener->onClick(target, reference);
            }
        });
    benchmark::DoNotOptimize(clicks);
    state.counters["items"] = static_cast<double>(items);
    state.counters["allocs_per_pair"] =
        static_cast<double>(allocations) / static_cast<double>(pairs > 0 ? pairs : 1);
}

void BM_PointerDispatch(benchmark::State& state) {
    RunPairs(state, false);
}

void BM_PointerDispatchAfterAMove(benchmark::State& state) {
    RunPairs(state, true);
}

}  // namespace

BENCHMARK(BM_PointerDispatch)->Arg(10)->Arg(50)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointerDispatchAfterAMove)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
