// The asset manager's late step delivering 10,000 queued results of 4 result types, against a loop calling
// the same 10,000 callbacks from vectors.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "assets/assetstools/AssetsManager.h"
#include "engine/core/Asset.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"

namespace {

using QV::Asset::AssetsManager;

constexpr int kResults = 10000;

// A fourth result type.
class Record : public engine::Object {
  public:
    Record() : engine::Object("record") {}
};

struct World {
    World() {
        engine::Log::SetConsoleEnabled(false);
        manager = AssetsManager::Instance();
        node = engine::Node::Create("result");
    }
    engine::Player player;
    AssetsManager* manager = nullptr;
    engine::Asset asset{"asset", "text", "x"};
    Record record;
    engine::Node* node = nullptr;
    int64_t sum = 0;
};

World& TheWorld() {
    static World world;
    return world;
}

template <typename T>
std::function<void(T*)> Callback(int64_t& sum) {
    return [&sum](T* result) { sum += result != nullptr ? 1 : 0; };
}

void BM_Delivery_LateStep(benchmark::State& state) {
    World& w = TheWorld();
    const auto onObject = Callback<engine::Object>(w.sum);
    const auto onAsset = Callback<engine::Asset>(w.sum);
    const auto onNode = Callback<engine::Node>(w.sum);
    const auto onTemplate = Callback<Record>(w.sum);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kResults; ++i) {
            const int64_t id = AssetsManager::AddLoadingHandle();
            switch (i % 4) {
                case 0:
                    w.manager->AddObjectResultHandle<engine::Object>(id, &w.asset, onObject);
                    break;
                case 1:
                    w.manager->AddObjectResultHandle<engine::Asset>(id, &w.asset, onAsset);
                    break;
                case 2:
                    w.manager->AddObjectResultHandle<engine::Node>(id, w.node, onNode);
                    break;
                default:
                    w.manager->AddObjectResultHandle<Record>(id, &w.record, onTemplate);
                    break;
            }
        }
        state.ResumeTiming();
        w.manager->OnLateStep();
    }
    benchmark::DoNotOptimize(w.sum);
    state.SetItemsProcessed(state.iterations() * kResults);
}
BENCHMARK(BM_Delivery_LateStep);

void BM_Delivery_CallbackVector(benchmark::State& state) {
    World& w = TheWorld();
    std::vector<std::function<void(engine::Object*)>> objects(kResults / 4, Callback<engine::Object>(w.sum));
    std::vector<std::function<void(engine::Asset*)>> assets(kResults / 4, Callback<engine::Asset>(w.sum));
    std::vector<std::function<void(engine::Node*)>> nodes(kResults / 4, Callback<engine::Node>(w.sum));
    std::vector<std::function<void(Record*)>> templates(kResults / 4, Callback<Record>(w.sum));
    for (auto _ : state) {
        for (const auto& callback : objects) callback(&w.asset);
        for (const auto& callback : assets) callback(&w.asset);
        for (const auto& callback : nodes) callback(w.node);
        for (const auto& callback : templates) callback(&w.record);
    }
    benchmark::DoNotOptimize(w.sum);
    state.SetItemsProcessed(state.iterations() * kResults);
}
BENCHMARK(BM_Delivery_CallbackVector);

}  // namespace

BENCHMARK_MAIN();
