// The main-thread queue's drain: an empty drain against one relaxed atomic load, and 3 producers queueing
// 100,000 actions each into one drain against a plain std::mutex + std::vector queue.

#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "frame/root/EngineThreadModule.h"

namespace {

constexpr int kProducers = 3;
constexpr int kActionsPerProducer = 100000;

void BM_EmptyDrain_Ours(benchmark::State& state) {
    QVFramework::EngineThreadModule module;
    for (auto _ : state) module.Update(0.016f, 0.016f);
}
BENCHMARK(BM_EmptyDrain_Ours);

void BM_EmptyDrain_RelaxedLoad(benchmark::State& state) {
    std::atomic<bool> pending{false};
    for (auto _ : state) benchmark::DoNotOptimize(pending.load(std::memory_order_relaxed));
}
BENCHMARK(BM_EmptyDrain_RelaxedLoad);

// The reference: one lock around a vector, swapped out and run by the drain.
class PlainQueue {
  public:
    void Push(std::function<void()> action) {
        const std::lock_guard lock(mutex_);
        actions_.push_back(std::move(action));
    }
    void Drain() {
        std::vector<std::function<void()>> batch;
        {
            const std::lock_guard lock(mutex_);
            batch.swap(actions_);
        }
        for (auto& action : batch) action();
    }

  private:
    std::mutex mutex_;
    std::vector<std::function<void()>> actions_;
};

template <typename Queue, typename Push, typename Drain>
void ProduceThenDrain(benchmark::State& state, Push push, Drain drain) {
    long ran = 0;
    for (auto _ : state) {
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
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * kProducers * kActionsPerProducer);
}

void BM_ThreeProducersOneDrain_Ours(benchmark::State& state) {
    ProduceThenDrain<QVFramework::EngineThreadModule>(
        state, [](auto& queue, auto action) { queue.RunOnNextFrame(std::move(action)); },
        [](auto& queue) { queue.Update(0.016f, 0.016f); });
}
BENCHMARK(BM_ThreeProducersOneDrain_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThreeProducersOneDrain_MutexVector(benchmark::State& state) {
    ProduceThenDrain<PlainQueue>(
        state, [](auto& queue, auto action) { queue.Push(std::move(action)); },
        [](auto& queue) { queue.Drain(); });
}
BENCHMARK(BM_ThreeProducersOneDrain_MutexVector)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
