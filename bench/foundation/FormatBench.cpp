// QVUtility::Format("{0}/{1}", text, int) against snprintf into a buffer plus a std::string of the result.
// The first row times both, 100 calls at a time, and prints the ratio.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/Ratio.h"
#include "frame/util/QVUtility.h"

namespace {

const std::string kText = "assets/artsres/ui/common/icon_item";
constexpr int kBatch = 100;

std::string Snprintf(int value) {
    char buffer[256];
    int length = std::snprintf(buffer, sizeof buffer, "%s/%d", kText.c_str(), value);
    return std::string(buffer, static_cast<size_t>(length));
}

void BM_Format_Ours(benchmark::State& state) {
    int value = 0;
    bench::TimeAgainst(
        state,
        [&] {
            for (int i = 0; i < kBatch; ++i) {
                std::string result = QVFramework::QVUtility::Format("{0}/{1}", kText, value + i);
                benchmark::DoNotOptimize(result);
            }
        },
        [&] {
            for (int i = 0; i < kBatch; ++i) {
                std::string result = Snprintf(value + i);
                benchmark::DoNotOptimize(result);
            }
            value += kBatch;
        });
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Format_Ours)->UseManualTime();

void BM_Format_Snprintf(benchmark::State& state) {
    int value = 0;
    for (auto _ : state) {
        std::string result = Snprintf(value++);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_Format_Snprintf);

}  // namespace

BENCHMARK_MAIN();
