// LoadAssetAsync (with a callback, as scripts pass one) + ReleaseAsset of keys that are already loaded,
// taken in turn from sets of 1, 2, 16 and 256 loaded keys, with the Update that follows every 1,024 loads,
// against the least a handle table must do: an unordered_map find and a counter increment over the same
// keys in the same order. Both run in every iteration, so the ratio counter compares them under the same
// load.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/addressables/AddressablesManager.h"
#include "bench/Ratio.h"
#include "bench/assets/OneBundlePackage.h"

namespace {

constexpr int kLoadedKeys = 256;
constexpr int kBatch = 1024;  // loads per iteration; the Update after them drops their skipped entries

// What a script passes; the catalog holds it with "assets/" in front.
std::string ScriptPath(int i) {
    std::string digits = std::to_string(i);
    return "ui/icons/icon_" + std::string(3 - digits.size(), '0') + digits + ".txt";
}

std::vector<std::string> CatalogKeys() {
    std::vector<std::string> keys;
    for (int i = 0; i < kLoadedKeys; ++i) keys.push_back("assets/" + ScriptPath(i));
    return keys;
}

// The package installed once; each row loads its set of texts and releases them at its end.
bench::OneBundlePackage& Package() {
    static bench::OneBundlePackage package("qv-addressable-bench", CatalogKeys());
    return package;
}

void BM_LoadAssetAsyncAndRelease(benchmark::State& state) {
    Package();
    const int keyCount = static_cast<int>(state.range(0));
    std::vector<std::optional<std::string>> paths;
    std::vector<std::string> keys;
    std::unordered_map<std::string, int> refs;
    std::vector<int64_t> kept;
    for (int i = 0; i < keyCount; ++i) {
        paths.emplace_back(ScriptPath(i));
        keys.push_back("assets/" + ScriptPath(i));
        refs.emplace(keys.back(), 1);
        const QV::LoadedAsset asset = QV::AddressablesManager::LoadAssetSync(paths.back(), nullptr);
        kept.push_back(asset.handleId);
        if (!asset.resource) {
            state.SkipWithError("a text did not load");
            return;
        }
    }

    double ours = 0;
    double reference = 0;
    int64_t answered = 0;
    for (auto _ : state) {
        const double oursRun = bench::Seconds([&] {
            int k = 0;
            for (int i = 0; i < kBatch; ++i) {
                const int64_t id = QV::AddressablesManager::LoadAssetAsync(
                    paths[static_cast<size_t>(k)], [&answered](engine::Object*) { ++answered; }, nullptr);
                QV::AddressablesManager::ReleaseAsset(id);
                benchmark::DoNotOptimize(id);
                if (++k == keyCount) k = 0;
            }
            QV::AddressablesManager::Update();
        });
        const double referenceRun = bench::Seconds([&] {
            int k = 0;
            for (int i = 0; i < kBatch; ++i) {
                auto it = refs.find(keys[static_cast<size_t>(k)]);
                ++it->second;
                benchmark::DoNotOptimize(it->second);
                if (++k == keyCount) k = 0;
            }
        });
        state.SetIterationTime(oursRun);
        ours += oursRun;
        reference += referenceRun;
    }
    for (int64_t id : kept) QV::AddressablesManager::ReleaseAsset(id);
    if (answered != 0) state.SkipWithError("a released id was answered");
    const double loads = static_cast<double>(state.iterations()) * kBatch;
    state.counters["ours_ns"] = ours / loads * 1e9;
    state.counters["ref_ns"] = reference / loads * 1e9;
    state.counters["ratio"] = ours / reference;
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_LoadAssetAsyncAndRelease)
    ->ArgName("keys")
    ->Arg(1)
    ->Arg(2)
    ->Arg(16)
    ->Arg(256)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
