// Frame overhead: Player::RunFrame over components with empty updates, against a plain loop making the
// same virtual calls on as many objects. The ratio of the two is what to read.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/engine/FrameBenchTargets.h"
#include "engine/core/Player.h"

namespace {

constexpr int kComponents = 10'000;
// One fixed step per frame, as a 50 Hz game with the default fixed delta would run.
constexpr double kFrameSeconds = 0.02;

void BM_Frame_Player(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    engine::Player player;
    // One component per node, as game objects usually carry their own behaviour.
    for (int i = 0; i < count; ++i) engine::Node::Create("n")->AddComponent<bench::EmptyUpdateComponent>();
    player.RunFrame(kFrameSeconds);  // runs the starts, so every frame after is the steady state
    for (auto _ : state) {
        player.RunFrame(kFrameSeconds);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Frame_Player)->Arg(kComponents);

void BM_Frame_PlainLoop(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<bench::PlainUpdatable>> owned;
    std::vector<bench::PlainUpdatable*> objects;
    for (int i = 0; i < count; ++i) {
        owned.push_back(std::make_unique<bench::PlainUpdatable>());
        objects.push_back(owned.back().get());
    }
    for (auto _ : state) {
        for (bench::PlainUpdatable* object : objects) {
            benchmark::DoNotOptimize(object);
            object->Update();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Frame_PlainLoop)->Arg(kComponents);

}  // namespace

BENCHMARK_MAIN();
