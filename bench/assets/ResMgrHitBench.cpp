// The resource manager's LoadAsync + Unload on a path already loaded, against the addressable front door's
// LoadAssetAsync + ReleaseAsset of the same key.

#include <benchmark/benchmark.h>

#include <string>

#include "assets/InstallAssets.h"
#include "assets/addressables/AddressablesManager.h"
#include "assets/resource/ResourceManager.h"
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

void BM_ResMgrLoadAsyncAndUnload_Ours(benchmark::State& state) {
    World();
    QV::ResourceManager* rm = QV::QVFacade::ResMgr();
    const engine::Type* text = engine::EngineTypes::TextAsset();
    int64_t answers = 0;
    for (auto _ : state) {
        rm->LoadAsync("ui/title.txt", text, [&answers](const std::string&, engine::Object*) { ++answers; });
        rm->Unload("ui/title.txt");
    }
    benchmark::DoNotOptimize(answers);
    if (answers != state.iterations()) state.SkipWithError("not answered at once");
}
BENCHMARK(BM_ResMgrLoadAsyncAndUnload_Ours)->Iterations(1000000);

void BM_AddressablesLoadAssetAsyncAndRelease_Reference(benchmark::State& state) {
    World();
    int64_t n = 0;
    for (auto _ : state) {
        const int64_t id = QV::AddressablesManager::LoadAssetAsync("ui/title.txt", nullptr, nullptr);
        QV::AddressablesManager::ReleaseAsset(id);
        if (++n % 1024 == 0) QV::AddressablesManager::Update();  // drops the skipped queue entries
        benchmark::DoNotOptimize(id);
    }
}
BENCHMARK(BM_AddressablesLoadAssetAsyncAndRelease_Reference)->Iterations(1000000);

}  // namespace

BENCHMARK_MAIN();
