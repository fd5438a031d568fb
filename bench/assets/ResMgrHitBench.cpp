// The resource manager's LoadAsync + Unload on a path already loaded, against the addressable front door's
// LoadAssetAsync + ReleaseAsset of the same key. The first row times both, 100 at a time, and prints the
// ratio.

#include <benchmark/benchmark.h>

#include <string>

#include "assets/InstallAssets.h"
#include "assets/addressables/AddressablesManager.h"
#include "assets/resource/ResourceManager.h"
#include "bench/Ratio.h"
#include "bench/assets/OneBundlePackage.h"
#include "engine/addressables/Addressables.h"
#include "engine/content/PackageSettings.h"
#include "engine/core/TypeRegistry.h"
#include "frame/InstallFrame.h"
#include "frame/facade/QVFacade.h"

namespace {

// The package installed, the facade made, and the text loaded once and kept.
struct Loaded {
    Loaded() : package("qv-resmgr-bench", "assets/ui/title.txt") {
        QV::InstallFrame(engine::PackageSettings{}, nullptr);
        QV::InstallAssets(engine::PackageSettings{}, nullptr);
        QV::QVFacade::Init();
        QV::QVFacade::ResMgr()->LoadSync("ui/title.txt", engine::EngineTypes::TextAsset());
    }
    bench::OneBundlePackage package;
};

Loaded& World() {
    static Loaded loaded;
    return loaded;
}

constexpr int kBatch = 100;

// The reference's call; every 1024th call also runs the manager's Update, which drops the skipped queue
// entries.
void LoadAssetAsyncAndRelease(int64_t& calls) {
    const int64_t id = QV::AddressablesManager::LoadAssetAsync("ui/title.txt", nullptr, nullptr);
    QV::AddressablesManager::ReleaseAsset(id);
    if (++calls % 1024 == 0) QV::AddressablesManager::Update();
    benchmark::DoNotOptimize(id);
}

void BM_ResMgrLoadAsyncAndUnload_Ours(benchmark::State& state) {
    World();
    QV::ResourceManager* rm = QV::QVFacade::ResMgr();
    const engine::Type* text = engine::EngineTypes::TextAsset();
    int64_t answers = 0;
    int64_t calls = 0;
    bench::TimeAgainst(
        state,
        [&] {
            for (int i = 0; i < kBatch; ++i) {
                rm->LoadAsync("ui/title.txt", text,
                              [&answers](const std::string&, engine::Object*) { ++answers; });
                rm->Unload("ui/title.txt");
            }
        },
        [&] {
            for (int i = 0; i < kBatch; ++i) LoadAssetAsyncAndRelease(calls);
        });
    benchmark::DoNotOptimize(answers);
    if (answers != state.iterations() * kBatch) state.SkipWithError("not answered at once");
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ResMgrLoadAsyncAndUnload_Ours)->Iterations(10000)->UseManualTime();

void BM_AddressablesLoadAssetAsyncAndRelease_Reference(benchmark::State& state) {
    World();
    int64_t calls = 0;
    for (auto _ : state) LoadAssetAsyncAndRelease(calls);
}
BENCHMARK(BM_AddressablesLoadAssetAsyncAndRelease_Reference)->Iterations(1000000);

}  // namespace

BENCHMARK_MAIN();
