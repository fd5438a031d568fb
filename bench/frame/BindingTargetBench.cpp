// SetTargetValue on an Int32 proxy: the typed setter (converter off) against safe conversion and the untyped
// setter (converter on). Both report their allocations per call, which must be zero. The untyped row times
// the typed setter too, 100 calls at a time, and prints its ratio to it.
#include <benchmark/benchmark.h>

// The replaced operator new below takes its memory from malloc, so free is the matching release.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <atomic>
#include <cstdlib>
#include <new>

#include "bench/Ratio.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/databinding/PropertyRegistry.h"
#include "frame/script/LuaBindingTargetWrapper.h"

namespace {

std::atomic<size_t> allocations{0};

class Counter : public engine::Component {
  public:
    int32_t Count() const { return count_; }
    void SetCount(int32_t v) { count_ = v; }

  private:
    int32_t count_ = 0;
};

using engine::databinding::BoxedValue;
using UIFramework::LuaBindingTargetWrapper;

constexpr int kBatch = 100;

void Run(benchmark::State& state, bool converter) {
    engine::Player player;
    static const bool registered = [] {
        engine::databinding::PropertyRegistry::Register<Counter, int32_t>("count", &Counter::Count,
                                                                          &Counter::SetCount);
        return true;
    }();
    (void)registered;
    Counter* counter = engine::Node::Create("bench")->AddComponent<Counter>();
    auto proxy = LuaBindingTargetWrapper::GetTargetProxy(counter, "count", "");
    const BoxedValue source(int64_t{7});  // a script integer
    const BoxedValue converted(int64_t{8});
    state.counters["ratio"] = 0;  // its map node is made here, outside the count
    const size_t before = allocations.load();
    int64_t calls = 0;
    size_t after = 0;
    if (!converter) {
        for (auto _ : state) {
            LuaBindingTargetWrapper::SetTargetValue(proxy.get(), source, false, converted);
            benchmark::DoNotOptimize(counter->Count());
        }
        after = allocations.load();
        calls = state.iterations();
        state.counters.erase("ratio");
    } else {
        const auto set = [&](bool withConverter) {
            for (int i = 0; i < kBatch; ++i) {
                LuaBindingTargetWrapper::SetTargetValue(proxy.get(), source, withConverter, converted);
                benchmark::DoNotOptimize(counter->Count());
            }
        };
        bench::TimeAgainst(
            state, [&] { set(true); }, [&] { set(false); });
        after = allocations.load();
        state.SetItemsProcessed(state.iterations() * kBatch);
        calls = state.iterations() * kBatch * 2;
    }
    state.counters["allocs_per_call"] =
        benchmark::Counter(static_cast<double>(after - before) / static_cast<double>(calls));
}

void BM_SetTargetValue_Typed(benchmark::State& state) {
    Run(state, false);
}
void BM_SetTargetValue_Untyped(benchmark::State& state) {
    Run(state, true);
}
BENCHMARK(BM_SetTargetValue_Typed);
BENCHMARK(BM_SetTargetValue_Untyped)->UseManualTime();

}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

BENCHMARK_MAIN();
