// Prices as the payment core handles them, for 100 000 price texts of two to four decimals: parsed into
// engine::Decimal, times 100, truncated to whole fen and written back as text, against strtod, a cast to
// fen and snprintf("%.2f") on the same texts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "engine/core/Decimal.h"

namespace {

constexpr int kPrices = 100000;

// The seed is fixed and unsigned arithmetic wraps by definition, so every call returns the same
// list and runs stay comparable.
std::vector<std::string> Prices() {
    std::vector<std::string> prices;
    prices.reserve(kPrices);
    unsigned seed = 12345;
    for (int i = 0; i < kPrices; ++i) {
        seed = seed * 1103515245u + 12345u;
        const unsigned whole = (seed >> 8) % 100000;
        const int decimals = 2 + static_cast<int>((seed >> 4) % 3);
        std::string fraction = std::to_string((seed >> 12) % 10000);
        // Pads to four digits before the cut, so leading zeros count as decimals: 57 becomes 0057,
        // and three decimals give 005. The remainder has at most four digits, so the subtraction
        // cannot wrap.
        fraction.insert(0, 4 - fraction.size(), '0');
        prices.push_back(std::to_string(whole) + "." + fraction.substr(0, static_cast<size_t>(decimals)));
    }
    return prices;
}

void BM_PayDecimal_Ours(benchmark::State& state) {
    const std::vector<std::string> prices = Prices();
    const engine::Decimal hundred(100, 0);
    int64_t fenSum = 0;
    size_t textBytes = 0;
    bool ok = true;
    bench::TimeAgainst(
        state,
        [&] {
            for (const std::string& text : prices) {
                const std::optional<engine::Decimal> price = engine::Decimal::Parse(text);
                // A failed parse only sets the flag, and the row is marked as an error once timing
                // is over.
                if (!price) {
                    ok = false;
                    continue;
                }
                // A price of 12.3456 becomes 1234.56 and adds 1234 fen; the text is made from the
                // price before the multiplication.
                fenSum += (*price * hundred).ToLong();
                textBytes += price->ToString().size();
            }
        },
        [&] {
            // The longest result is 99999.9999 rounded up to 100000.00, nine characters, so
            // snprintf never truncates and its return value is the length written.
            char buffer[64];
            for (const std::string& text : prices) {
                const double price = std::strtod(text.c_str(), nullptr);
                // Both sides add to the same totals, which are never compared; they only keep the
                // results in use.
                fenSum += static_cast<int64_t>(price * 100);
                textBytes += static_cast<size_t>(std::snprintf(buffer, sizeof buffer, "%.2f", price));
            }
        });
    if (!ok) state.SkipWithError("a price did not parse");
    benchmark::DoNotOptimize(fenSum);
    benchmark::DoNotOptimize(textBytes);
    state.SetItemsProcessed(state.iterations() * kPrices);
}

BENCHMARK(BM_PayDecimal_Ours)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
