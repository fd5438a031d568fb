// The emoji filter as typing runs it: EmojiFilter::Validate for every UTF-16 unit of a text (BMP characters
// and surrogate pairs, typed unit by unit into a growing field) over a table of 200 refused ranges and a list
// of allowed emoji, against a loop that only encodes the same characters to UTF-32BE. "ratio" is Validate
// over the encoding loop; "allocs_per_char" counts heap allocations of Validate.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/AllocationCounter.h"
#include "bench/Ratio.h"
#include "widgets/chat/EmojiFilter.h"

namespace {

using QV::WChat::EmojiFilter;

void AppendBigEndian(std::vector<uint8_t>& out, uint32_t cp) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(cp >> shift));
}

void InitTables() {
    if (EmojiFilter::HasInit) return;
    // 200 ranges of 16 code points, half in the symbols block, half among the emoji above U+FFFF.
    std::vector<uint8_t> ranges;
    for (uint32_t i = 0; i < 100; ++i) {
        AppendBigEndian(ranges, 0x2000 + i * 32);
        AppendBigEndian(ranges, 0x2000 + i * 32 + 15);
        AppendBigEndian(ranges, 0x1F000 + i * 32);
        AppendBigEndian(ranges, 0x1F000 + i * 32 + 15);
    }
    EmojiFilter::InitEmojiArray("\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xE2\x9C\x85", ranges);
}

// Characters as a keyboard sends them: mostly letters and CJK, some symbols and some pairs.
std::u16string Typed(size_t units) {
    std::u16string text;
    uint32_t seed = 12345;
    while (text.size() < units) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t pick = (seed >> 16) % 10;
        if (pick < 5) {
            text.push_back(static_cast<char16_t>('a' + (seed >> 8) % 26));
        } else if (pick < 7) {
            text.push_back(static_cast<char16_t>(0x4E00 + (seed >> 8) % 2000));
        } else if (pick < 9) {
            text.push_back(static_cast<char16_t>(0x2000 + (seed >> 8) % 3200));
        } else {
            const uint32_t cp = 0x1F000 + (seed >> 8) % 3200 - 0x10000;
            text.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
    }
    text.resize(units);
    return text;
}

void BM_EmojiValidate(benchmark::State& state) {
    InitTables();
    const std::u16string typed = Typed(static_cast<size_t>(state.range(0)));
    // The field's text as typing leaves it: reserved, so the field's own growth is not what is timed.
    std::u16string field;
    field.reserve(typed.size());
    size_t accepted = 0;
    uint32_t encodedSum = 0;
    size_t allocations = 0;
    auto validate = [&] {
        field.clear();
        const size_t before = bench::AllocationCount();
        for (const char16_t ch : typed) {
            int pos = static_cast<int>(field.size());
            const char16_t result = EmojiFilter::Validate(field, pos, ch);
            if (result != 0) {
                field.push_back(result);
                ++accepted;
            }
        }
        allocations += bench::AllocationCount() - before;
        benchmark::DoNotOptimize(field.data());
    };
    auto encode = [&] {
        uint8_t bytes[8];
        for (size_t i = 0; i < typed.size(); ++i) {
            uint32_t cp = typed[i];
            if (cp >= 0xDC00 && cp <= 0xDFFF && i > 0 && typed[i - 1] >= 0xD800 && typed[i - 1] <= 0xDBFF)
                cp = 0x10000 + ((typed[i - 1] - 0xD800u) << 10) + (cp - 0xDC00u);
            bytes[0] = static_cast<uint8_t>(cp >> 24);
            bytes[1] = static_cast<uint8_t>(cp >> 16);
            bytes[2] = static_cast<uint8_t>(cp >> 8);
            bytes[3] = static_cast<uint8_t>(cp);
            benchmark::DoNotOptimize(bytes);
            encodedSum += bytes[3];
        }
    };
    bench::TimeAgainst(state, validate, encode);
    benchmark::DoNotOptimize(accepted);
    benchmark::DoNotOptimize(encodedSum);
    state.counters["allocs_per_char"] =
        static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * typed.size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * typed.size()));
}
BENCHMARK(BM_EmojiValidate)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
