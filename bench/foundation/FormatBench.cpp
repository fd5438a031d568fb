// QVUtility::Format("{0}/{1}", text, int) against snprintf into a buffer plus a std::string of the result.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "frame/util/QVUtility.h"

namespace {

const std::string kText = "assets/artsres/ui/common/icon_item";

void BM_Format_Ours(benchmark::State& state) {
    int value = 0;
    for (auto _ : state) {
        std::string result = QVFramework::QVUtility::Format("{0}/{1}", kText, value++);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_Format_Ours);

void BM_Format_Snprintf(benchmark::State& state) {
    int value = 0;
    for (auto _ : state) {
        char buffer[256];
        int length = std::snprintf(buffer, sizeof buffer, "%s/%d", kText.c_str(), value++);
        std::string result(buffer, static_cast<size_t>(length));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_Format_Snprintf);

}  // namespace

BENCHMARK_MAIN();
