// The asset manager's late step delivering the results of 100, 1,000 and 10,000 handle-based requests,
// against a loop calling the same callbacks with the same results from vectors. The requests go through the
// manager's real path (LoadAssetAsync<T> of texts already loaded from a real bundle through the catalog:
// each request takes an id, caches its operation and queues its result as the operation completes), half
// as engine objects and half as assets, over 256 different texts; only the late step is timed. Both run in
// every iteration, so the ratio counter compares them under the same load.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "assets/assetstools/AssetsManager.h"
#include "bench/Ratio.h"
#include "bench/assets/OneBundlePackage.h"
#include "engine/core/Asset.h"

namespace {

using QV::Asset::AssetsManager;

constexpr int kTexts = 256;

std::string Path(int i) {
    std::string digits = std::to_string(i);
    return "assets/ui/panels/panel_" + std::string(3 - digits.size(), '0') + digits + ".txt";
}

// The package installed and every text loaded once and kept, so that requests complete at once.
struct World {
    World() : package("qv-delivery-bench", Paths()) {
        manager = AssetsManager::Instance();
        for (int i = 0; i < kTexts; ++i) {
            // Loads of each result type are operations apart: both kept loaded.
            engine::Asset* text = AssetsManager::LoadAssetSync<engine::Asset>(Path(i));
            ok = ok && text != nullptr && AssetsManager::LoadAssetSync(Path(i)) == text;
            texts.push_back(text);
        }
    }
    static std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        for (int i = 0; i < kTexts; ++i) paths.push_back(Path(i));
        return paths;
    }
    bench::OneBundlePackage package;
    AssetsManager* manager = nullptr;
    std::vector<engine::Asset*> texts;
    bool ok = true;
};

World& TheWorld() {
    static World world;
    return world;
}

void BM_Delivery(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ok) {
        state.SkipWithError("the texts did not load");
        return;
    }
    const int requests = static_cast<int>(state.range(0));
    std::vector<std::string> paths;
    for (int i = 0; i < kTexts; ++i) paths.push_back(Path(i));
    int64_t sum = 0;
    const std::function<void(engine::Object*)> onObject = [&sum](engine::Object* r) { sum += r != nullptr; };
    const std::function<void(engine::Asset*)> onAsset = [&sum](engine::Asset* r) { sum += r != nullptr; };

    // The reference: the same callbacks with the same results, from vectors, in the manager's order (by type
    // in the order each type's first result arrived, within a type the latest first).
    std::vector<std::pair<std::function<void(engine::Object*)>, engine::Object*>> objects;
    std::vector<std::pair<std::function<void(engine::Asset*)>, engine::Asset*>> assets;
    for (int i = 0; i < requests; ++i) {
        engine::Asset* text = w.texts[static_cast<size_t>(i % kTexts)];
        if (i % 2 == 0)
            objects.emplace_back(onObject, text);
        else
            assets.emplace_back(onAsset, text);
    }

    double ours = 0;
    double reference = 0;
    double requesting = 0;
    int64_t expected = 0;
    for (auto _ : state) {
        state.PauseTiming();
        requesting += bench::Seconds([&] {
            for (int i = 0; i < requests; ++i) {
                const std::string& path = paths[static_cast<size_t>(i % kTexts)];
                if (i % 2 == 0)
                    AssetsManager::LoadAssetAsync<engine::Object>(path, onObject);
                else
                    AssetsManager::LoadAssetAsync<engine::Asset>(path, onAsset);
            }
        });
        state.ResumeTiming();
        const double oursRun = bench::Seconds([&] { w.manager->OnLateStep(); });
        const double referenceRun = bench::Seconds([&] {
            for (auto it = objects.rbegin(); it != objects.rend(); ++it) it->first(it->second);
            for (auto it = assets.rbegin(); it != assets.rend(); ++it) it->first(it->second);
        });
        state.SetIterationTime(oursRun);
        ours += oursRun;
        reference += referenceRun;
        expected += 2 * requests;
    }
    if (sum != expected) state.SkipWithError("not every result was delivered");
    const double delivered = static_cast<double>(state.iterations()) * requests;
    state.counters["ours_ns"] = ours / delivered * 1e9;
    state.counters["ref_ns"] = reference / delivered * 1e9;
    // The requests themselves (untimed above), so that work moved out of the late step shows here.
    state.counters["request_ns"] = requesting / delivered * 1e9;
    state.counters["ratio"] = ours / reference;
    state.SetItemsProcessed(state.iterations() * requests);
}
BENCHMARK(BM_Delivery)->ArgName("results")->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
