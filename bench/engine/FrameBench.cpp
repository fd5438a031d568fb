// Frame overhead: Player::RunFrame over components with empty updates, against a plain loop making the
// same virtual calls on as many objects. Each iteration runs one frame and one pass of the plain loop, timed
// apart and in turns first, so both see the same load on the machine; the row's time is the frame's, and
// "ratio" is frame time over plain-loop time. BM_Frame_PlainLoop is the reference on its own.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/engine/FrameBenchTargets.h"
#include "engine/core/Player.h"

namespace {

// One fixed step per frame, as a 50 Hz game with the default fixed delta would run.
constexpr double kFrameSeconds = 0.02;

// The reference: as many plain objects, each with its own allocation like a component.
class PlainLoop {
  public:
    explicit PlainLoop(int count) {
        for (int i = 0; i < count; ++i) {
            owned_.push_back(std::make_unique<bench::PlainUpdatable>());
            objects_.push_back(owned_.back().get());
        }
    }
    void Pass() {
        for (bench::PlainUpdatable* object : objects_) {
            benchmark::DoNotOptimize(object);
            object->Update();
        }
        benchmark::ClobberMemory();
    }

  private:
    std::vector<std::unique_ptr<bench::PlainUpdatable>> owned_;
    std::vector<bench::PlainUpdatable*> objects_;
};

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void BM_Frame_Player(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    engine::Player player;
    // One component per node, as game objects usually carry their own behaviour.
    for (int i = 0; i < count; ++i) engine::Node::Create("n")->AddComponent<bench::EmptyUpdateComponent>();
    player.RunFrame(kFrameSeconds);  // runs the starts, so every frame after is the steady state
    PlainLoop plain(count);
    double frameSeconds = 0.0;
    double plainSeconds = 0.0;
    bool frameFirst = true;
    for (auto _ : state) {
        // The two take turns at going first: whichever runs right after the other pays for the caches and
        // branch history the other left, which alone moves the ratio by a quarter at 1e3.
        const auto start = std::chrono::steady_clock::now();
        if (!frameFirst) plain.Pass();
        const auto before = std::chrono::steady_clock::now();
        player.RunFrame(kFrameSeconds);
        benchmark::ClobberMemory();
        const auto framed = std::chrono::steady_clock::now();
        if (frameFirst) plain.Pass();
        const auto passed = std::chrono::steady_clock::now();
        const double frame = Seconds(before, framed);
        state.SetIterationTime(frame);
        frameSeconds += frame;
        plainSeconds += frameFirst ? Seconds(framed, passed) : Seconds(start, before);
        frameFirst = !frameFirst;
    }
    const double calls = static_cast<double>(state.iterations()) * count;
    state.counters["ns_per_component"] = frameSeconds * 1e9 / calls;
    state.counters["plain_ns_per_call"] = plainSeconds * 1e9 / calls;
    state.counters["ratio"] = frameSeconds / plainSeconds;
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Frame_Player)->Arg(1'000)->Arg(10'000)->Arg(100'000)->UseManualTime();

void BM_Frame_PlainLoop(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    PlainLoop plain(count);
    for (auto _ : state) plain.Pass();
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Frame_PlainLoop)->Arg(1'000)->Arg(10'000)->Arg(100'000);

}  // namespace

BENCHMARK_MAIN();
