// The frame loop's tween step: N looping local-position tweens eased by a three-key curve, stepped by one
// frame of the loop, against a plain loop that evaluates the same curve and writes the same positions on
// the same nodes. "ratio" is ours over the reference; "allocs_per_step" counts heap allocations of our step.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/AllocationCounter.h"
#include "bench/Ratio.h"
#include "engine/anim/Tween.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr float kDuration = 2.0f;

engine::AnimationCurve EaseCurve() {
    return engine::AnimationCurve(
        {{0.0f, 0.0f, 0.0f, 1.5f}, {0.5f, 0.7f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.2f, 0.0f}});
}

void BM_TweenStep(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    engine::Player player;
    engine::TweenEngine& tweens = *engine::TweenEngine::Current();
    const engine::AnimationCurve curve = EaseCurve();
    std::vector<engine::Node*> nodes;
    std::vector<glm::vec3> targets;
    for (int i = 0; i < count; ++i) {
        nodes.push_back(engine::Node::Create("n"));
        targets.emplace_back(static_cast<float>(i % 97), static_cast<float>(i % 13), 1.0f);
        tweens.LocalMove(nodes.back(), targets.back(), kDuration)
            ->SetEase(curve)
            .SetLoops(-1, engine::LoopType::Restart);
    }
    player.RunFrame(kFrameSeconds);  // every tween started
    // The reference keeps its own clock and start points, as the tweens do.
    std::vector<glm::vec3> from(static_cast<size_t>(count), glm::vec3(0.0f));
    double referenceElapsed = 0.0;
    size_t allocations = 0;
    size_t steps = 0;
    bench::TimeAgainst(
        state,
        [&] {
            const size_t before = bench::AllocationCount();
            player.RunFrame(kFrameSeconds);
            allocations += bench::AllocationCount() - before;
            ++steps;
        },
        [&] {
            referenceElapsed += kFrameSeconds;
            const double loop = std::floor(referenceElapsed / kDuration);
            const float t = static_cast<float>((referenceElapsed - loop * kDuration) / kDuration);
            for (size_t i = 0; i < nodes.size(); ++i) {
                const float eased = curve.Evaluate(t);
                nodes[i]->GetTransform().SetLocalPosition(from[i] + (targets[i] - from[i]) * eased);
            }
        });
    benchmark::DoNotOptimize(nodes.front()->GetTransform().LocalPosition());
    state.counters["tweens"] = static_cast<double>(count);
    state.counters["allocs_per_step"] =
        static_cast<double>(allocations) / static_cast<double>(steps > 0 ? steps : 1);
}

}  // namespace

BENCHMARK(BM_TweenStep)->Arg(1'000)->Arg(5'000)->Arg(20'000)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
