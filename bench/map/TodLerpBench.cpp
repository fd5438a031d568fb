// One frame of a time-of-day blend (the controller's update: the probe coefficients blended in place, the
// lightmap switcher, the lookup textures and the blend factor) against a plain lerp of the same coefficient
// arrays, at several probe counts. Reports the heap allocations per frame of the blend.

#include <benchmark/benchmark.h>

#include <memory>
#include <span>
#include <vector>

#include "bench/AllocationCounter.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "map/support/MapRenderHooks.h"
#include "map/tod/IApplyLightmap.h"
#include "map/tod/TODController.h"

namespace {

using namespace Velvane::StreamingMap::TOD;
using QV::TMapEdit::MapRenderHooks;

// The rendering library's probe set: its working coefficients.
class Probes : public engine::Component {
  public:
    std::vector<float> coefficients;
};

// A switcher that only counts, so the frame's cost is the controller's.
class Lightmaps : public engine::Component, public IApplyLightmap {
  public:
    void ApplyLightmap(const TODKeyPoint&, const TODKeyPoint&) override { ++calls; }
    void ApplyFinalLightmap(const TODKeyPoint&) override { ++calls; }
    int calls = 0;
};

std::shared_ptr<TODKeyPoint> KeyPoint(const char* name, size_t probes, float seed) {
    auto point = std::make_shared<TODKeyPoint>();
    point->itemName = name;
    point->lightProbeGroup.lightProbes.resize(probes);
    for (size_t i = 0; i < probes; ++i)
        for (size_t j = 0; j < kProbeCoefficients; ++j)
            point->lightProbeGroup.lightProbes[i].coefficient[j] =
                seed + static_cast<float>(i * 27 + j) * 1e-4f;
    return point;
}

struct Blend {
    engine::Player player;
    Probes* probes = nullptr;
    TODController* tod = nullptr;

    explicit Blend(size_t count) {
        engine::Log::SetConsoleEnabled(false);
        MapRenderHooks::Current().lerpSHCoefficients = [](engine::Component& c) -> std::span<float> {
            return static_cast<Probes&>(c).coefficients;
        };
        engine::Node* node = engine::Node::Create("Scene");
        probes = node->AddComponent<Probes>();
        probes->coefficients.assign(count * kProbeCoefficients, 0.0f);
        auto* lightmaps = node->AddComponent<Lightmaps>();
        auto sequence = std::make_shared<TODSequence>();
        sequence->keyPoints = {KeyPoint("morning", count, 0.0f), KeyPoint("noon", count, 1.0f)};
        TODTransition transition;
        transition.startTimePoint = "morning";
        transition.endTimePoint = "noon";
        transition.duration = 1e9f;  // never ends while measured
        transition.transitionCurve = engine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
        sequence->transitions = {transition};
        tod = node->AddComponent<TODController>();
        tod->todSequenceData = sequence;
        tod->QvLightProbes = probes;
        tod->SetApplyLightmapItem(lightmaps);
        tod->StartDayTOD();
        tod->EnterNextTOD();
        player.RunFrame(1.0 / 60.0);  // enters the blend; the frame time stays 1/60 s
    }
    ~Blend() { MapRenderHooks::Current().lerpSHCoefficients = nullptr; }
};

void BM_TodBlendFrame(benchmark::State& state) {
    Blend blend(static_cast<size_t>(state.range(0)));
    blend.tod->OnUpdate();  // warm
    const size_t before = bench::AllocationCount();
    for (auto _ : state) {
        blend.tod->OnUpdate();
        benchmark::DoNotOptimize(blend.probes->coefficients.data());
    }
    state.counters["allocs/frame"] = benchmark::Counter(
        static_cast<double>(bench::AllocationCount() - before) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same coefficients as two flat arrays, blended into a third.
void BM_PlainLerp(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0)) * kProbeCoefficients;
    std::vector<float> a(n), b(n), out(n);
    for (size_t i = 0; i < n; ++i) {
        a[i] = static_cast<float>(i) * 1e-4f;
        b[i] = 1.0f + static_cast<float>(i) * 1e-4f;
    }
    float t = 0.0f;
    for (auto _ : state) {
        t = t < 1.0f ? t + 1e-6f : 0.0f;
        for (size_t i = 0; i < n; ++i) out[i] = a[i] + (b[i] - a[i]) * t;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_TodBlendFrame)->Arg(500)->Arg(2000)->Arg(8000);
BENCHMARK(BM_PlainLerp)->Arg(500)->Arg(2000)->Arg(8000);

}  // namespace

BENCHMARK_MAIN();
