// Times a client path against its reference on the same input in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace bench {

// Seconds that work() takes.
template <typename Work>
double Seconds(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `ours` and `reference` once each in every iteration, taking turns at going first so that both meet
// the same load, reports ours as the iteration time (register the benchmark with UseManualTime()) and ours
// over the reference as the counter "ratio". Work too short for the clock should repeat itself inside.
// `prepare` runs untimed before each iteration's pair. Returns both totals, for counters of other forms.
struct Totals {
    double ours = 0;
    double reference = 0;
};

template <typename Ours, typename Reference, typename Prepare>
Totals TimeAgainst(benchmark::State& state, Ours&& ours, Reference&& reference, Prepare&& prepare) {
    double oursSeconds = 0;
    double referenceSeconds = 0;
    bool referenceFirst = false;
    for (auto _ : state) {
        prepare();
        if (referenceFirst) referenceSeconds += Seconds(reference);
        const double own = Seconds(ours);
        if (!referenceFirst) referenceSeconds += Seconds(reference);
        referenceFirst = !referenceFirst;
        state.SetIterationTime(own);
        oursSeconds += own;
    }
    if (referenceSeconds > 0) state.counters["ratio"] = oursSeconds / referenceSeconds;
    return {oursSeconds, referenceSeconds};
}

template <typename Ours, typename Reference>
Totals TimeAgainst(benchmark::State& state, Ours&& ours, Reference&& reference) {
    return TimeAgainst(state, ours, reference, [] {});
}

}  // namespace bench
