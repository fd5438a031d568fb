// Acquire + Release of a pooled record against new + delete of the same record.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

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

void BM_Pool_AcquireRelease(benchmark::State& state) {
    for (auto _ : state) {
        PooledRecord* record = QVFramework::ReferencePool::Acquire<PooledRecord>();
        benchmark::DoNotOptimize(record);
        QVFramework::ReferencePool::Release(record);
    }
    QVFramework::ReferencePool::ClearAll();
}
BENCHMARK(BM_Pool_AcquireRelease);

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
