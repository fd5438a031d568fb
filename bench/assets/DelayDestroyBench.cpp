// One UpdateDelayDesList pass over 10,000 waiting entries, against a reverse walk of a float vector that
// subtracts the frame's delta. The first row times both and prints the ratio.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "assets/InstallAssets.h"
#include "assets/preload/ResourcePrealoder.h"
#include "bench/Ratio.h"
#include "engine/content/PackageSettings.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "frame/InstallFrame.h"
#include "frame/facade/QVFacade.h"

namespace {

constexpr int kEntries = 10000;

void BM_UpdateDelayDesList_Ours(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    engine::Player player;
    QV::InstallFrame(engine::PackageSettings{}, nullptr);
    QV::InstallAssets(engine::PackageSettings{}, nullptr);
    QV::QVFacade::Init();
    QV::ResourcePrealoder* preloader = QV::QVFacade::ResPreloader();
    for (int i = 0; i < kEntries; ++i)
        preloader->DelayDestroy(engine::Node::Create("fx"), 1 << 30);  // never due
    player.RunFrame(1e-6);  // a tiny delta, so the entries wait through every pass
    std::vector<float> delays(kEntries, 1e9f);
    bench::TimeAgainst(
        state, [&] { preloader->UpdateDelayDesList(); },
        [&] {
            for (size_t i = delays.size(); i-- > 0;) delays[i] -= 1e-6f;
            benchmark::DoNotOptimize(delays.data());
            benchmark::ClobberMemory();
        });
    if (preloader->DelayDesList().size() != kEntries) state.SkipWithError("entries left the list");
    QV::QVFacade::UnInit();
}
BENCHMARK(BM_UpdateDelayDesList_Ours)->UseManualTime();

void BM_ReverseFloatWalk_Reference(benchmark::State& state) {
    std::vector<float> delays(kEntries, 1e9f);
    const float delta = 1e-6f;
    for (auto _ : state) {
        for (size_t i = delays.size(); i-- > 0;) delays[i] -= delta;
        benchmark::DoNotOptimize(delays.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReverseFloatWalk_Reference);

}  // namespace

BENCHMARK_MAIN();
