// SetTargetValue on an Int32 proxy: the typed setter (converter off) against safe conversion and the untyped
// setter (converter on). Both report their allocations per call, which must be zero.
#include <benchmark/benchmark.h>

#include "bench/AllocationCounter.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/databinding/PropertyRegistry.h"
#include "frame/script/LuaBindingTargetWrapper.h"

namespace {

class Counter : public engine::Component {
  public:
    int32_t Count() const { return count_; }
    void SetCount(int32_t v) { count_ = v; }

  private:
    int32_t count_ = 0;
};

using engine::databinding::BoxedValue;
using UIFramework::LuaBindingTargetWrapper;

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
    const size_t before = bench::AllocationCount();
    for (auto _ : state) {
        LuaBindingTargetWrapper::SetTargetValue(proxy.get(), source, converter, converted);
        benchmark::DoNotOptimize(counter->Count());
    }
    state.counters["allocs_per_call"] = benchmark::Counter(
        static_cast<double>(bench::AllocationCount() - before) / static_cast<double>(state.iterations()));
}

void BM_SetTargetValue_Typed(benchmark::State& state) {
    Run(state, false);
}
void BM_SetTargetValue_Untyped(benchmark::State& state) {
    Run(state, true);
}
BENCHMARK(BM_SetTargetValue_Typed);
BENCHMARK(BM_SetTargetValue_Untyped);

}  // namespace

BENCHMARK_MAIN();
