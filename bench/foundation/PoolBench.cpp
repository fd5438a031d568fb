// Acquire + Release of a pooled record against new + delete of the same record. The first row times both,
// 100 at a time, and prints the ratio.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/Ratio.h"
#include "frame/foundation/ReferencePool.h"

namespace {

// A record whose constructor allocates 1 KiB, as pooled log records and event arguments do.
class PooledRecord : public QVFramework::IReference {
  public:
    PooledRecord() : buffer_(1024) {}
    void Clear() override { length_ = 0; }

  private:
    std::vector<uint8_t> buffer_;
    int length_ = 0;
};

constexpr int kBatch = 100;

void BM_Pool_AcquireRelease(benchmark::State& state) {
    bench::TimeAgainst(
        state,
        [] {
            for (int i = 0; i < kBatch; ++i) {
                PooledRecord* record = QVFramework::ReferencePool::Acquire<PooledRecord>();
                benchmark::DoNotOptimize(record);
                QVFramework::ReferencePool::Release(record);
            }
        },
        [] {
            for (int i = 0; i < kBatch; ++i) {
                auto* record = new PooledRecord();
                benchmark::DoNotOptimize(record);
                delete record;
            }
        });
    state.SetItemsProcessed(state.iterations() * kBatch);
    QVFramework::ReferencePool::ClearAll();
}
BENCHMARK(BM_Pool_AcquireRelease)->UseManualTime();

void BM_Pool_NewDelete(benchmark::State& state) {
    for (auto _ : state) {
        auto* record = new PooledRecord();
        benchmark::DoNotOptimize(record);
        delete record;
    }
}
BENCHMARK(BM_Pool_NewDelete);

}  // namespace

BENCHMARK_MAIN();
