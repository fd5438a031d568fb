// LoadAssetAsync (with a callback, as scripts pass one) + ReleaseAsset on a key that is already loaded,
// against the least a handle table must do: an unordered_map find and a counter increment.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "assets/addressables/AddressablesManager.h"
#include "bench/assets/OneBundlePackage.h"
#include "engine/addressables/Addressables.h"
#include "engine/core/TypeRegistry.h"

namespace {

// The package installed and the asset loaded once.
struct Loaded {
    Loaded() : package("qv-addressable-bench", "assets/title.txt") {
        keep = QV::AddressablesManager::LoadAssetSync("title.txt", nullptr).handleId;
    }
    bench::OneBundlePackage package;
    int64_t keep = -1;
};

void BM_LoadAssetAsyncAndRelease_Ours(benchmark::State& state) {
    static Loaded loaded;
    int64_t n = 0;
    for (auto _ : state) {
        const int64_t id = QV::AddressablesManager::LoadAssetAsync(
            "title.txt", [](engine::Object*) {}, nullptr);
        QV::AddressablesManager::ReleaseAsset(id);
        if (++n % 1024 == 0) QV::AddressablesManager::Update();  // drops the skipped queue entries
        benchmark::DoNotOptimize(id);
    }
}
BENCHMARK(BM_LoadAssetAsyncAndRelease_Ours)->Iterations(1000000);

void BM_MapFindAndCount_Reference(benchmark::State& state) {
    std::unordered_map<std::string, int> refs = {{"assets/title.txt", 1}};
    const std::string key = "assets/title.txt";
    for (auto _ : state) {
        auto it = refs.find(key);
        ++it->second;
        benchmark::DoNotOptimize(it->second);
    }
}
BENCHMARK(BM_MapFindAndCount_Reference)->Iterations(1000000);

}  // namespace

BENCHMARK_MAIN();
