// One producer and one consumer moving items through WNetSafeQueue against std::mutex + std::deque. The first
// row times both and prints the ratio.
#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "bench/Ratio.h"
#include "net/wire/WNetSafeQueue.h"

namespace {

// MoveItems runs the same transfer through whichever queue it is given: a spawned thread enqueues
// 0 to kItems - 1 while the calling thread takes items off. Every timed run builds a new queue and
// includes starting and joining the producer thread, so both queues carry that cost.
constexpr int kItems = 200000;

// The reference: the plainest locked queue.
class MutexDeque {
  public:
    void Enqueue(int item) {
        std::lock_guard lock(mutex_);
        items_.push_back(item);
    }
    bool TryDequeue(int& item) {
        std::lock_guard lock(mutex_);
        if (items_.empty()) {
            return false;
        }
        item = items_.front();
        items_.pop_front();
        return true;
    }

  private:
    std::mutex mutex_;
    std::deque<int> items_;
};

template <typename Queue>
void MoveItems(Queue& queue) {
    std::thread producer([&queue] {
        for (int i = 0; i < kItems; ++i) {
            queue.Enqueue(i);
        }
    });
    long long sum = 0;
    int received = 0;
    int item = 0;
    // The loop ends on a count, not on an empty queue, because empty only means the producer is
    // behind. A failed TryDequeue is retried at once, without sleeping.
    while (received < kItems) {
        if (queue.TryDequeue(item)) {
            sum += item;
            ++received;
        }
    }
    producer.join();
    benchmark::DoNotOptimize(sum);
}

void BM_Queue_WNetSafeQueue(benchmark::State& state) {
    bench::TimeAgainst(
        state,
        [] {
            QV::WNet::WNetSafeQueue<int> queue(10);
            MoveItems(queue);
        },
        [] {
            MutexDeque queue;
            MoveItems(queue);
        });
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_Queue_WNetSafeQueue)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Queue_MutexDeque(benchmark::State& state) {
    for (auto _ : state) {
        MutexDeque queue;
        MoveItems(queue);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
// Wall-clock time, since the calling thread's CPU time would leave out the producer's work.
BENCHMARK(BM_Queue_MutexDeque)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
