#pragma once
// The wall time of one timed part, for benchmarks that time their path and its reference in each iteration.

#include <chrono>

namespace bench {

template <typename Work>
double WallSeconds(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
