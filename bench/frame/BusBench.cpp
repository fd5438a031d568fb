// One dispatch of a JSON text to 10 listeners through the event bus, against 10 direct std::function calls.
// The first row times both, 10 dispatches at a time, and prints the ratio.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "frame/events/EventDispatcher.h"

namespace {

constexpr int kListeners = 10;
constexpr int kBatch = 10;
const std::string kReply = R"({"statusCode":0,"data":{"orderId":"A1B2C3D4E5","amount":600},"message":"ok"})";

int g_seen = 0;
void Listen(const std::string& json) {
    g_seen += static_cast<int>(json.size());
}

void BM_Bus_TriggerEvent(benchmark::State& state) {
    using QVFramework::EventDispatcher;
    using Listener = QVFramework::StageworkAction<const std::string&>;
    // The bus as the service registry leaves it: about twenty names besides the one dispatched. The benchmark
    // runs this function several times, so it takes off what it added.
    for (int i = 0; i < 20; ++i)
        EventDispatcher::RegEventListener<std::string>("Service_" + std::to_string(i), &Listen);
    std::vector<Listener> listeners;
    for (int i = 0; i < kListeners; ++i) {
        listeners.emplace_back([](const std::string& json) { Listen(json); });
        EventDispatcher::RegEventListener<std::string>("Pay_payCallback", listeners.back());
    }
    std::vector<std::function<void(const std::string&)>> direct;
    for (int i = 0; i < kListeners; ++i) direct.emplace_back([](const std::string& json) { Listen(json); });
    bench::TimeAgainst(
        state,
        [] {
            for (int i = 0; i < kBatch; ++i) {
                EventDispatcher::TriggerEvent<std::string>("Pay_payCallback", kReply);
                benchmark::DoNotOptimize(g_seen);
            }
        },
        [&] {
            for (int i = 0; i < kBatch; ++i) {
                for (const auto& listener : direct) listener(kReply);
                benchmark::DoNotOptimize(g_seen);
            }
        });
    state.SetItemsProcessed(state.iterations() * kBatch);
    for (const Listener& listener : listeners)
        EventDispatcher::UnRegEventListener<std::string>("Pay_payCallback", listener);
    for (int i = 0; i < 20; ++i)
        EventDispatcher::UnRegEventListener<std::string>("Service_" + std::to_string(i), &Listen);
    if (EventDispatcher::ContainsEvent("Pay_payCallback")) state.SkipWithError("listeners left on the bus");
}
BENCHMARK(BM_Bus_TriggerEvent)->UseManualTime();

void BM_Bus_DirectStdFunction(benchmark::State& state) {
    std::vector<std::function<void(const std::string&)>> listeners;
    for (int i = 0; i < kListeners; ++i)
        listeners.emplace_back([](const std::string& json) { Listen(json); });
    for (auto _ : state) {
        for (const auto& listener : listeners) listener(kReply);
        benchmark::DoNotOptimize(g_seen);
    }
}
BENCHMARK(BM_Bus_DirectStdFunction);

}  // namespace

BENCHMARK_MAIN();
