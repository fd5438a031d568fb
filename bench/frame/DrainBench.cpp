// The main-thread queue's drain: an empty drain against one relaxed atomic load, and 3 producers queueing
// 100,000 actions each into one drain against a plain std::mutex + std::vector queue. The "_Ours" rows time
// their reference too (empty drains 100 at a time) and print the ratio.

#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

#include "bench/PlainQueue.h"
#include "bench/Ratio.h"
#include "frame/root/EngineThreadModule.h"

namespace {

constexpr int kProducers = 3;
constexpr int kActionsPerProducer = 100000;

constexpr int kBatch = 100;

void BM_EmptyDrain_Ours(benchmark::State& state) {
    QVFramework::EngineThreadModule module;
    std::atomic<bool> pending{false};
    bench::TimeAgainst(
        state,
        [&] {
            for (int i = 0; i < kBatch; ++i) module.Update(0.016f, 0.016f);
        },
        [&] {
            for (int i = 0; i < kBatch; ++i)
                benchmark::DoNotOptimize(pending.load(std::memory_order_relaxed));
        });
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_EmptyDrain_Ours)->UseManualTime();

void BM_EmptyDrain_RelaxedLoad(benchmark::State& state) {
    std::atomic<bool> pending{false};
    for (auto _ : state) benchmark::DoNotOptimize(pending.load(std::memory_order_relaxed));
}
BENCHMARK(BM_EmptyDrain_RelaxedLoad);

using bench::PlainQueue;

// One round: three producers queue at once, then one drain. Returns the actions run.
template <typename Queue, typename Push, typename Drain>
long ProduceThenDrainOnce(Push push, Drain drain) {
    long ran = 0;
    {
        Queue queue;
        std::latch start(kProducers);  // all three queue at once, so they contend for the lock
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([&] {
                start.arrive_and_wait();
                for (int i = 0; i < kActionsPerProducer; ++i) push(queue, [&ran] { ++ran; });
            });
        for (std::thread& producer : producers) producer.join();
        drain(queue);
    }
    return ran;
}

void PushOurs(QVFramework::EngineThreadModule& queue, std::function<void()> action) {
    queue.RunOnNextFrame(std::move(action));
}
void DrainOurs(QVFramework::EngineThreadModule& queue) {
    queue.Update(0.016f, 0.016f);
}
void PushPlain(PlainQueue& queue, std::function<void()> action) {
    queue.Push(std::move(action));
}
void DrainPlain(PlainQueue& queue) {
    queue.Drain();
}

void BM_ThreeProducersOneDrain_Ours(benchmark::State& state) {
    long ran = 0;
    bench::TimeAgainst(
        state, [&] { ran += ProduceThenDrainOnce<QVFramework::EngineThreadModule>(PushOurs, DrainOurs); },
        [&] { ran += ProduceThenDrainOnce<PlainQueue>(PushPlain, DrainPlain); });
    if (ran != 2 * state.iterations() * kProducers * kActionsPerProducer) state.SkipWithError("actions lost");
    state.SetItemsProcessed(state.iterations() * kProducers * kActionsPerProducer);
}
BENCHMARK(BM_ThreeProducersOneDrain_Ours)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ThreeProducersOneDrain_MutexVector(benchmark::State& state) {
    long ran = 0;
    for (auto _ : state) ran += ProduceThenDrainOnce<PlainQueue>(PushPlain, DrainPlain);
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * kProducers * kActionsPerProducer);
}
BENCHMARK(BM_ThreeProducersOneDrain_MutexVector)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
