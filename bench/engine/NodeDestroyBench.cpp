// Node destruction at the end of a frame: N roots destroyed in their order (a scene unload), one parent with
// N children, and N children destroyed one by one from the first (a list emptied). Every node carries a
// component, and the world has run a frame over them first. Each iteration also destroys the same number of
// nodes in groups of 1,000 as the reference, so "per_node_vs_1e3" reads how the cost per node grows with N.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/engine/FrameBenchTargets.h"
#include "engine/core/Player.h"

namespace {

constexpr int kReferenceCount = 1'000;
constexpr double kFrameSeconds = 0.02;

enum class Shape { Roots, Parent, ChildrenInTurn };

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Builds count nodes of the shape, runs a frame over them, then destroys them; returns the seconds the
// destruction took.
double BuildAndDestroy(engine::Player& player, Shape shape, int count) {
    engine::World& world = player.GetWorld();
    engine::Node* parent = shape == Shape::Roots ? nullptr : engine::Node::Create("list");
    std::vector<engine::Node*> nodes;
    nodes.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        nodes.push_back(engine::Node::Create("n", parent));
        nodes.back()->AddComponent<bench::EmptyUpdateComponent>();
    }
    player.RunFrame(kFrameSeconds);
    const auto start = std::chrono::steady_clock::now();
    if (shape == Shape::Parent) {
        engine::Destroy(parent);
    } else {
        for (engine::Node* node : nodes) engine::Destroy(node);
    }
    world.FlushDestroyed();
    const auto done = std::chrono::steady_clock::now();
    if (shape == Shape::ChildrenInTurn) {
        engine::DestroyImmediate(parent);
    }
    return Seconds(start, done);
}

void RunDestroy(benchmark::State& state, Shape shape) {
    const int count = static_cast<int>(state.range(0));
    engine::Player player;
    double seconds = 0.0;
    double referenceSeconds = 0.0;
    for (auto _ : state) {
        const double s = BuildAndDestroy(player, shape, count);
        state.SetIterationTime(s);
        seconds += s;
        for (int done = 0; done < count; done += kReferenceCount)
            referenceSeconds += BuildAndDestroy(player, shape, kReferenceCount);
    }
    const double nodes = static_cast<double>(state.iterations()) * count;
    state.counters["ns_per_node"] = seconds * 1e9 / nodes;
    state.counters["per_node_vs_1e3"] = seconds / referenceSeconds;
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_Destroy_Roots(benchmark::State& state) {
    RunDestroy(state, Shape::Roots);
}
void BM_Destroy_Parent(benchmark::State& state) {
    RunDestroy(state, Shape::Parent);
}
void BM_Destroy_ChildrenInTurn(benchmark::State& state) {
    RunDestroy(state, Shape::ChildrenInTurn);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1'000)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Destroy_Roots)->Apply(Sizes);
BENCHMARK(BM_Destroy_Parent)->Apply(Sizes);
BENCHMARK(BM_Destroy_ChildrenInTurn)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
