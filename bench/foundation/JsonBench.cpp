// Dictionary read of a 1 MB JSON text through QVUtility::Json against RapidJSON's DOM parse of the same text.
// The first row times both and prints the ratio.

#include <benchmark/benchmark.h>

#include <string>

#include <rapidjson/document.h>

#include "bench/Ratio.h"
#include "frame/util/QVUtilityJson.h"

namespace {

// Records of the shapes the server sends: integers, doubles, texts, flags, lists and nested objects.
std::string MakeText(size_t minimumBytes) {
    std::string text = R"({"version":"1.0.42","count":)";
    // The records are built apart from the header because the count stands before them in the text
    // and is known only when the loop ends.
    std::string items;
    int n = 0;
    // Stops after the first record that reaches the minimum, so the text is slightly longer than
    // asked and always ends on a whole record.
    while (items.size() < minimumBytes) {
        if (n > 0) items += ',';
        const std::string id = std::to_string(n);
        items += R"({"id":)" + id + R"(,"name":"item_)" + id + R"(","price":)" + std::to_string(n % 997) +
                 "." + std::to_string(n % 100) + R"(,"enabled":)" + (n % 3 ? "true" : "false") +
                 R"(,"tags":["rare","t)" + std::to_string(n % 17) + R"("],"meta":{"level":)" +
                 std::to_string(n % 60) + R"(,"ratio":0.)" + std::to_string(n % 1000) +
                 R"(,"owner":null,"desc":"A plain description of item )" + id + R"( \u4e2d"}})";
        ++n;
    }
    text += std::to_string(n) + R"(,"items":[)" + items + "]}";
    return text;
}

const std::string& Text() {
    // Built on first use and then shared, so both rows parse the same bytes.
    static const std::string text = MakeText(1024 * 1024);
    return text;
}

void BM_JsonDictionary_Ours(benchmark::State& state) {
    // Fetched before the timing starts, which keeps building the text out of the measurement.
    const std::string& text = Text();
    bench::TimeAgainst(
        state,
        [&] {
            auto dictionary = QVFramework::QVUtility::Json::ToObject<QVFramework::JsonDictionary>(text);
            benchmark::DoNotOptimize(dictionary);
        },
        [&] {
            // The document lives inside the lambda, so freeing it is part of the work, as it is
            // for the dictionary above.
            rapidjson::Document document;
            document.Parse(text.data(), text.size());
            benchmark::DoNotOptimize(document);
        });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonDictionary_Ours)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_JsonDictionary_RapidJsonDom(benchmark::State& state) {
    const std::string& text = Text();
    for (auto _ : state) {
        rapidjson::Document document;
        // This overload reads by length and leaves the source unchanged, so the same text serves
        // every pass.
        document.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonDictionary_RapidJsonDom)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
